// Measures `ddhost web` with the trend running (figures for
// docs/performance.md; asserts nothing): the time from a click on a menu to
// its values shown, and the server's CPU use while one page is open and
// idle. Usage: node measure.mjs DDHOST [SECONDS_IDLE]
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { chromium } from 'playwright-core';

const [ddhost, idleSeconds = '30'] = process.argv.slice(2);
const child = spawn(ddhost, ['web', '--listen', '127.0.0.1:0'], { stdio: ['ignore', 'pipe', 'inherit'] });
const url = await new Promise((resolve) => {
  let out = '';
  child.stdout.on('data', (d) => {
    out += d;
    const m = out.match(/on (http:\/\/\S+)/);
    if (m) resolve(m[1]);
  });
});
const cpu = () => {
  const f = readFileSync(`/proc/${child.pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(f[11]) + Number(f[12])) / 100;  // utime + stime, clock ticks of 10 ms
};
const browser = await chromium.launch({ executablePath: process.env.KVX_CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] });
const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
await page.goto(url);
await page.waitForSelector('body[data-ready="1"]');
const menus = ['sysUnitBlock5_Menu', 'currOutpBlock7_Menu', 'DeviceData_Menu', 'MainMenuCorvan51_Menu', 'commBlock5_Menu'];
const times = [];
for (let round = 0; round < 4; ++round) {
  for (const name of menus) {
    const start = performance.now();
    await page.click(`#tree a[data-menu="${name}"]`);
    await page.waitForSelector(`#view[data-shown="${name}"]`);
    times.push(performance.now() - start);
    await page.evaluate(() => { document.getElementById('view').dataset.shown = ''; });
  }
}
times.sort((a, b) => a - b);
const pct = (p) => times[Math.min(times.length - 1, Math.floor(p * times.length))].toFixed(1);
console.log(`click on a menu to its values shown: median ${pct(0.5)} ms, 90th percentile ${pct(0.9)} ms, max ${times[times.length - 1].toFixed(1)} ms (${times.length} clicks)`);
const c0 = cpu();
const t0 = performance.now();
await new Promise((r) => setTimeout(r, Number(idleSeconds) * 1000));
const used = cpu() - c0;
const wall = (performance.now() - t0) / 1000;
const samples = await page.evaluate(() => document.getElementById('trend').dataset.samples);
console.log(`server CPU with one page open and idle (trend running): ${(100 * used / wall).toFixed(2)} % of one core over ${wall.toFixed(0)} s (${used.toFixed(2)} s CPU), trend samples shown ${samples}`);
await browser.close();
child.kill('SIGTERM');
