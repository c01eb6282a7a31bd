// Writes the built page into a C++ source: every file of the build folder,
// Brotli-compressed, with its address, its content type and its size.
// Usage: node embed.mjs DIST_DIR OUT_CPP
import { readdirSync, readFileSync, writeFileSync, renameSync } from "node:fs";
import { join, relative, sep, extname } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";

const [distDir, outFile] = process.argv.slice(2);
if (!distDir || !outFile) {
  console.error("usage: node embed.mjs DIST_DIR OUT_CPP");
  process.exit(2);
}

const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".woff2": "font/woff2",
  ".json": "application/json",
};

function walk(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = join(dir, entry.name);
    return entry.isDirectory() ? walk(full) : [full];
  });
}

const files = walk(distDir).sort();
const parts = [
  "// Generated from the page build: do not edit.",
  '#include "shell/page_assets.hpp"',
  "",
  "namespace tessary {",
  "namespace {",
];
const entries = [];
files.forEach((file, i) => {
  const raw = readFileSync(file);
  const packed = brotliCompressSync(raw, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: 11,
      [constants.BROTLI_PARAM_SIZE_HINT]: raw.length,
    },
  });
  const type = TYPES[extname(file)];
  if (!type) {
    console.error(`embed.mjs: no content type for ${file}`);
    process.exit(1);
  }
  const lines = [];
  for (let at = 0; at < packed.length; at += 24) {
    lines.push(
      "    " + Array.from(packed.subarray(at, at + 24), (b) => `0x${b.toString(16).padStart(2, "0")}`).join(",") + ",",
    );
  }
  parts.push(`const unsigned char kAsset${i}[] = {`, ...lines, "};");
  const address = "/" + relative(distDir, file).split(sep).join("/");
  entries.push(`    {"${address}", "${type}", kAsset${i}, sizeof kAsset${i}, ${raw.length}},`);
});
parts.push(
  "const PageAsset kAssets[] = {",
  ...entries,
  "};",
  "}  // namespace",
  "",
  "std::span<const PageAsset> page_assets() { return kAssets; }",
  "",
  "}  // namespace tessary",
  "",
);
// Written beside and moved over, so a failed run never leaves half a file.
writeFileSync(outFile + ".tmp", parts.join("\n"));
renameSync(outFile + ".tmp", outFile);
