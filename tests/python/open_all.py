"""Opens every file named on standard input (one path a line) with Pillow and loads it, then with
quorvex_til.open from its bytes. A file may fail only with the exceptions a broken file gives;
anything else, and above all a crash of the interpreter, fails the run. Each name is printed
before the file is opened, so the last name printed is the culprit of a crash.

    open_all.py [MEMORY_LIMIT_MB] < list
"""

import resource
import sys

from PIL import Image

import quorvex_til

# What a broken or hostile file may raise: the package's own errors are OSErrors, Pillow's
# "cannot identify" is one too.
EXPECTED = (OSError, SyntaxError)


def main():
    if len(sys.argv) > 1:
        limit = int(sys.argv[1]) << 20
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    outcomes = {}
    for line in sys.stdin:
        path = line.rstrip("\n")
        if not path:
            continue
        print(path, flush=True)
        try:
            with open(path, "rb") as f:
                data = f.read()
        except FileNotFoundError:
            # A fuzzer working on the grown corpus may have merged the file away meanwhile.
            continue
        try:
            with Image.open(path) as im:
                im.load()
                outcome = "pillow ok"
        except EXPECTED as error:
            outcome = f"pillow {type(error).__name__}"
        outcomes[outcome] = outcomes.get(outcome, 0) + 1
        for palette in (None, bytes(range(256)) * 5):
            try:
                quorvex_til.open(data, palette=palette)
                outcome = "module ok"
            except EXPECTED as error:
                outcome = f"module {type(error).__name__}"
            outcomes[outcome] = outcomes.get(outcome, 0) + 1
    print("OUTCOMES", sorted(outcomes.items()), flush=True)


if __name__ == "__main__":
    main()
