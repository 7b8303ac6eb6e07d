#!/usr/bin/env python3
"""How much CPU the viewer uses while it idles with a picture loaded.

    bench/idle_cpu.py BUILD_DIR [SECONDS]

Starts Xvfb and tilviewer (from BUILD_DIR), opens a 1024 x 768 paletted picture through the real
"Open..." dialog, lets the viewer idle for SECONDS (default 10) with both frame timers running,
and reads the CPU time the viewer's process used from /proc. Prints the share of one core;
the target is at most 3 %.
"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import viewer_e2e as e2e  # noqa: E402  (the X server and viewer driving of the end-to-end test)

TARGET_PERCENT = 3.0


def cpu_seconds(pid):
    """User plus system time of a process, in seconds."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime, stime
    return ticks / os.sysconf("SC_CLK_TCK")


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    build = os.path.abspath(argv[1])
    seconds = float(argv[2]) if len(argv) > 2 else 10.0
    with tempfile.TemporaryDirectory(prefix="tilviewer-idle-") as work:
        picture = os.path.join(work, "idle1024x768.til")
        subprocess.run([os.path.join(build, "tilgen"), "--paletted", "1024", "768", picture],
                       check=True, stdout=subprocess.DEVNULL)
        xserver = e2e.XServer(work)
        viewer = e2e.Viewer(os.path.join(build, "tilviewer"), xserver, work)
        try:
            xserver.start()
            viewer.start()
            viewer.open_file(picture)
            # Let the picture arrive on the screen before measuring.
            time.sleep(1.0)
            viewer.require_alive()
            start_cpu, start = cpu_seconds(viewer.process.pid), time.monotonic()
            x_start = cpu_seconds(xserver.process.pid)
            time.sleep(seconds)
            used = cpu_seconds(viewer.process.pid) - start_cpu
            x_used = cpu_seconds(xserver.process.pid) - x_start
            wall = time.monotonic() - start
        finally:
            viewer.quit()
            xserver.stop()
    percent = 100.0 * used / wall
    print(f"idle viewer, 1024 x 768 picture loaded: {used:.3f} s CPU in {wall:.1f} s = "
          f"{percent:.2f} % of one core (target <= {TARGET_PERCENT:.0f} %); "
          f"Xvfb meanwhile: {100.0 * x_used / wall:.2f} %")
    return 0 if percent <= TARGET_PERCENT else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
