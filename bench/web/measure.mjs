// The figures bench/web/run prints, one line each, for quoting.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

// playwright-core as the browser tests install it.
const require = createRequire(new URL('../../tests/web-e2e/package.json', import.meta.url));
const { chromium } = require('playwright-core');
const { chromiumPath, CHROMIUM_ARGS, countWakeups } = await import('../../tests/web-e2e/harness.js');

const page = process.argv[2];
const LOADS = 5;
const IDLE_SECONDS = 10;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const kib = (bytes) => `${bytes} bytes (${(bytes / 1024).toFixed(1)} KiB)`;

// ---- Size.
const bytes = fs.readFileSync(page);
const gzip = zlib.gzipSync(bytes, { level: 9 }).length;
const brotli = zlib.brotliCompressSync(bytes, {
  params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
}).length;
console.log(`page: ${page}`);
console.log(`size: ${kib(bytes.length)}; gzip -9: ${kib(gzip)}; brotli 11: ${kib(brotli)}`);

// ---- First frame. Each load in a context of its own; the run is started as
// soon as the page is ready, as a click on "new file" would start it.
// --no-sandbox (Playwright's, without the sandbox) only for root.
const browser = await chromium.launch({
  executablePath: chromiumPath(),
  headless: true,
  args: CHROMIUM_ARGS,
  chromiumSandbox: process.getuid?.() !== 0,
});
const marks = () => {
  window.qmnMarks = {};
  addEventListener('qmn-frame', () => (window.qmnMarks.frame ??= performance.now()));
  document.addEventListener('DOMContentLoaded', () => {
    window.qmnMarks.parsed = performance.now();
    window.qmnkeys.ready.then(() => {
      window.qmnMarks.ready = performance.now();
      window.qmnkeys.start({ layout: 'us' });
    });
  });
};
const loads = [];
for (let i = 0; i < LOADS; ++i) {
  const context = await browser.newContext();
  const tab = await context.newPage();
  await tab.addInitScript(marks);
  await tab.goto(pathToFileURL(page).href);
  await tab.waitForFunction(() => window.qmnMarks.frame !== undefined, null, { timeout: 20000 });
  loads.push(await tab.evaluate(() => window.qmnMarks));
  await context.close();
}
const list = (key) => loads.map((m) => m[key].toFixed(0)).join(', ');
console.log(`first frame: median ${median(loads.map((m) => m.frame)).toFixed(0)} ms from navigation start ` +
  `to the help screen's qmn-frame, ${LOADS} fresh loads from file:// in headless Chromium (${list('frame')} ms)`);
console.log(`  of which: parsed (DOMContentLoaded) median ${median(loads.map((m) => m.parsed)).toFixed(0)} ms, ` +
  `start() to frame median ${median(loads.map((m) => m.frame - m.ready)).toFixed(0)} ms`);

// ---- Idle CPU: the dialogue waiting for a key, at the help screen and at
// the capture prompt (the list's field under the cursor).
const context = await browser.newContext();
const tab = await context.newPage();
await tab.addInitScript(countWakeups);
await tab.goto(pathToFileURL(page).href);
await tab.evaluate(async () => {
  await window.qmnkeys.ready;
  await window.qmnkeys.start({ layout: 'us' });
});
const cdp = await context.newCDPSession(tab);
await cdp.send('Performance.enable');
const browserCdp = await browser.newBrowserCDPSession();
const renderers = async () => {
  const { processInfo } = await browserCdp.send('SystemInfo.getProcessInfo');
  return processInfo.filter((p) => p.type === 'renderer');
};
const ticks = 100; // USER_HZ on Linux
const procCpu = (pid) => {
  try {
    const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
    return (Number(fields[11]) + Number(fields[12])) / ticks; // utime + stime, s
  } catch {
    return null;
  }
};
const metrics = async () =>
  Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));

async function idle(where) {
  await tab.waitForTimeout(1000); // the last key's own work done
  const before = await metrics();
  const framesBefore = await tab.evaluate(() => window.qmnkeys.frames);
  const wakeupsBefore = await tab.evaluate(() => ({ ...window.qmnWakeups }));
  const renderersBefore = await renderers();
  const procBefore = new Map(renderersBefore.map((p) => [p.id, procCpu(p.id)]));
  await tab.waitForTimeout(IDLE_SECONDS * 1000);
  const after = await metrics();
  const framesAfter = await tab.evaluate(() => window.qmnkeys.frames);
  const wakeupsAfter = await tab.evaluate(() => ({ ...window.qmnWakeups }));
  const renderersAfter = await renderers();
  const ms = (key) => ((after[key] - before[key]) * 1000).toFixed(1);
  console.log(`idle ${IDLE_SECONDS} s ${where}: TaskDuration ${ms('TaskDuration')} ms, ` +
    `ScriptDuration ${ms('ScriptDuration')} ms, LayoutDuration ${ms('LayoutDuration')} ms, ` +
    `frames presented ${framesAfter - framesBefore}; ` +
    Object.keys(wakeupsAfter).map((k) => `${k} ${wakeupsAfter[k] - wakeupsBefore[k]}`).join(', '));
  // Every renderer of the browser, summed: which one holds the page is not
  // reported, and the others (Chromium's spares) only add what they use.
  const kept = renderersAfter.filter((p) => renderersBefore.some((q) => q.id === p.id));
  const used = kept.reduce(
    (sum, p) => sum + p.cpuTime - renderersBefore.find((q) => q.id === p.id).cpuTime, 0);
  const proc = kept.reduce((sum, p) => {
    const now = procCpu(p.id);
    const then = procBefore.get(p.id);
    return sum === null || now === null || then === null ? null : sum + now - then;
  }, 0);
  const procText = proc !== null ? `; /proc/PID/stat utime+stime ${(proc * 1000).toFixed(0)} ms (10 ms ticks)` : '';
  console.log(`  the browser's ${kept.length} renderers: ${(used * 1000).toFixed(0)} ms CPU over the ` +
    `${IDLE_SECONDS} s, ${((used / IDLE_SECONDS) * 100).toFixed(2)} % of a core${procText}`);
}

await idle('at the help screen');
await tab.focus('#screen');
for (const key of ['x', 'Enter', 'Enter']) await tab.keyboard.press(key);
await tab.waitForFunction(() => window.qmnkeys.screenText().includes('Press desired key'));
await idle('at the capture prompt (its field blinks, the cursor shows: the page redraws them at the PC\'s rates)');
await browser.close();
