// Takes the trend screenshot of the docs (docs/web-trend.png): `ddhost web`
// with the in-process device measuring the default process (the flow moves
// around 12.5 m³/h, the loop current with it), the trend panel after
// SECONDS of samples. Asserts nothing. Usage:
//   node trend-shot.mjs DDHOST FILE [SECONDS]
// Environment: KVX_CHROMIUM (default /usr/bin/chromium).
import { spawn } from 'node:child_process';
import { chromium } from 'playwright-core';

const [ddhost, file, seconds = '75'] = process.argv.slice(2);
if (!ddhost || !file) {
  console.error('usage: node trend-shot.mjs DDHOST FILE [SECONDS]');
  process.exit(2);
}
const child = spawn(ddhost, ['--process', 'default', 'web', '--listen', '127.0.0.1:0'],
  { stdio: ['ignore', 'pipe', 'inherit'] });
const url = await new Promise((resolve, reject) => {
  let out = '';
  const timer = setTimeout(() => reject(new Error('ddhost web printed no address: ' + out)), 15_000);
  child.stdout.on('data', (d) => {
    out += d;
    const m = out.match(/on (http:\/\/\S+)/);
    if (m) {
      clearTimeout(timer);
      resolve(m[1]);
    }
  });
});
const browser = await chromium.launch({
  executablePath: process.env.KVX_CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu'],
});
try {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  await page.goto(url);
  await page.waitForSelector('body[data-ready="1"]');
  await page.waitForTimeout(Number(seconds) * 1000);
  await page.locator('#trend-panel').screenshot({ path: file });
  console.log(`${file}: ${await page.locator('#trend').getAttribute('data-samples')} samples`);
} finally {
  await browser.close();
  child.kill('SIGTERM');
}
