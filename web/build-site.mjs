// Lays the static site into the web build's folder beside the codec module:
//
//   node web/build-site.mjs OUT_DIR ICONS_DIR
//
// OUT_DIR gets the page (web/site/), the npm libraries the browser lacks bundled as ES modules
// into OUT_DIR/vendor/ from node_modules (never fetched by the page from anywhere else), the
// project's icons from ICONS_DIR (<N>x<N>/apps/<id>.png, the native build's rendering), the list
// of files the service worker keeps (precache.json) and the service worker stamped with a version
// made from those files' contents.
import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const [outArg, iconsArg] = process.argv.slice(2);
if (!outArg || !iconsArg) {
  console.error('usage: node web/build-site.mjs OUT_DIR ICONS_DIR');
  process.exit(2);
}
const out = resolve(outArg);
const iconsDir = resolve(iconsArg);
const site = join(root, 'web', 'site');
const appId = 'io.github.quorvex.tilviewer';

let esbuild;
try {
  esbuild = await import(join(root, 'node_modules', 'esbuild', 'lib', 'main.js'));
} catch {
  console.error('build-site: node_modules is missing; run `npm ci` in the repository first');
  process.exit(1);
}

mkdirSync(join(out, 'vendor'), { recursive: true });
mkdirSync(join(out, 'icons'), { recursive: true });

for (const name of readdirSync(site)) {
  if (name === 'sw.js') continue;
  copyFileSync(join(site, name), join(out, name));
}

// Each library becomes one ES module without imports, so that module workers (which have no
// import maps) load it too.
const vendored = {
  'fflate.js': "export * from 'fflate';",
  'fast-png.js': "export { decode, encode } from 'fast-png';",
  'tga.js': "export { default } from 'tga-js';",
};
for (const [file, contents] of Object.entries(vendored)) {
  await esbuild.build({
    stdin: { contents, resolveDir: root, loader: 'js' },
    bundle: true,
    format: 'esm',
    platform: 'browser',
    target: 'es2022',
    minify: true,
    legalComments: 'inline',
    outfile: join(out, 'vendor', file),
    logLevel: 'warning',
  });
}

const sizes = [16, 32, 48, 64, 128, 256];
for (const size of sizes) {
  const icon = join(iconsDir, `${size}x${size}`, 'apps', `${appId}.png`);
  if (!existsSync(icon)) {
    console.error(`build-site: ${icon} is missing (the native build renders the icons)`);
    process.exit(1);
  }
  copyFileSync(icon, join(out, 'icons', `${size}.png`));
}

const module = ['quorvex-til.js', 'quorvex-til.wasm'];
const missing = module.filter((file) => !existsSync(join(out, file)));
if (missing.length) console.warn(`build-site: ${missing.join(' and ')} not in ${out} yet: the page needs the codec module`);

function listed(folder) {
  return readdirSync(join(out, folder)).map((name) => (folder ? `${folder}/${name}` : name));
}
const files = [
  ...readdirSync(site).filter((name) => name !== 'sw.js'),
  ...listed('vendor'),
  ...listed('icons'),
  ...module.filter((file) => !missing.includes(file)),
].sort();
const hash = createHash('sha256');
for (const file of files) {
  hash.update(file);
  hash.update(readFileSync(join(out, file)));
}
const version = hash.digest('hex').slice(0, 16);
writeFileSync(join(out, 'precache.json'), `${JSON.stringify({ version, files: ['./', ...files] }, null, 1)}\n`);
writeFileSync(join(out, 'sw.js'), readFileSync(join(site, 'sw.js'), 'utf8').replace('@VERSION@', version));
const bytes = files.reduce((sum, file) => sum + statSync(join(out, file)).size, 0);
console.log(`build-site: ${files.length} files (${bytes} bytes) in ${relative(process.cwd(), out) || '.'}, version ${version}`);
