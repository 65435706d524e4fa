// End-to-end tests of `ddhost web` in headless Chromium: the test starts its
// own server on a free loopback port with the simulated device, drives the
// page and stops the server. Usage:
//   node web.test.mjs DDHOST SCREENSHOT_DIR
// Environment: KVX_CHROMIUM (default /usr/bin/chromium).
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';

const [ddhost, shots = '.'] = process.argv.slice(2);
if (!ddhost) {
  console.error('usage: node web.test.mjs DDHOST [SCREENSHOT_DIR]');
  process.exit(2);
}
mkdirSync(shots, { recursive: true });
const overall = setTimeout(() => {
  console.error('the browser tests took longer than 90 s');
  process.exit(1);
}, 90_000);

// The device as the tests want it: the current-output trim selected, so that
// TrimmCurrOutp1 goes through its dialogs.
const dir = mkdtempSync(join(tmpdir(), 'ddhost-web-'));
const stateFile = join(dir, 'state.json');
writeFileSync(stateFile, JSON.stringify({ CURROUTPADJSEL: 1 }));

function startServer(state = stateFile) {
  return new Promise((resolve, reject) => {
    // The device stands still (web's own default is a moving flow): the
    // header shows the state's 12.5 m³/h.
    const child = spawn(ddhost, ['--state', state, '--process', 'off', 'web', '--listen', '127.0.0.1:0'],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    const timer = setTimeout(() => reject(new Error('ddhost web printed no address: ' + out)), 15_000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/serving the device view on (http:\/\/127\.0\.0\.1:\d+\/)/);
      if (m) {
        clearTimeout(timer);
        resolve({ child, url: m[1] });
      }
    });
    child.on('exit', (code) => reject(new Error('ddhost web ended with ' + code + ': ' + out)));
  });
}

const results = [];
async function test(name, fn) {
  const start = Date.now();
  try {
    await fn();
    results.push({ name, ok: true });
    console.log(`ok   ${name} (${Date.now() - start} ms)`);
  } catch (e) {
    results.push({ name, ok: false });
    console.log(`FAIL ${name}: ${e.stack || e}`);
  }
}

const { child, url } = await startServer();
const browser = await chromium.launch({
  executablePath: process.env.KVX_CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu'],
});
const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
page.setDefaultTimeout(10_000);
const posts = [];
page.on('request', (r) => { if (r.method() === 'POST') posts.push(r.url()); });
page.on('pageerror', (e) => console.log('page error: ' + e.message));
page.on('console', (m) => { if (m.type() === 'error') console.log('page console: ' + m.text()); });
const shot = (name, locator) => (locator || page).screenshot({ path: join(shots, `web-${name}.png`) });

const row = (name) => page.locator(`#view-body [data-var="${name}"]`).first();
const valueOf = (name) => row(name).locator('.value').textContent();

// Waits until the view shows the variable's value as `re` says.
const waitValue = (name, re) => page.waitForFunction(
  ([n, src]) => {
    const v = document.querySelector(`#view-body [data-var="${n}"] .value`);
    return v && new RegExp(src).test(v.textContent);
  }, [name, re.source]);

async function edit(name, text) {
  await row(name).locator('button.edit').click();
  const input = row(name).locator('.editor .input');
  if (await input.evaluate((e) => e.tagName === 'SELECT')) await input.selectOption({ label: text });
  else await input.fill(text);
  await row(name).locator('.editor .save').click();
}

async function openMenu(name) {
  await page.locator(`#tree a[data-menu="${name}"]`).click();
  // The menu shown before may be this one: wait for the new reading too, so
  // that nothing is clicked in the view that it is about to replace.
  await page.waitForSelector('#view-body:not([data-loading])');
  await page.waitForSelector(`#view[data-shown="${name}"]`);
}

try {
  await test('the page opens: the header shows the tag and the primary value with its unit', async () => {
    await page.goto(url);
    await page.waitForSelector('body[data-ready="1"]');
    assert.equal(await page.textContent('#tag'), 'FT-101');
    assert.match(await page.textContent('#pv'), /^12\.5\d* m³\/h$/);
    assert.match(await page.textContent('#current'), /mA$/);
    assert.equal(await page.textContent('#manufacturer'), 'Brantell');
    await shot('header', page.locator('header'));
    await shot('menu');
  });

  await test('the tag is changed and read back', async () => {
    await openMenu('DeviceData_Menu');
    await edit('tag', 'FT-202');
    await page.waitForFunction(() => document.querySelector('#tag').textContent === 'FT-202');
    await waitValue('tag', /^FT-202$/);
    // A second tab sees the change at its next refresh.
    const other = await browser.newPage();
    await other.goto(url);
    await other.waitForSelector('body[data-ready="1"]');
    assert.equal(await other.textContent('#tag'), 'FT-202');
    await other.close();
  });

  await test('a value out of range is refused beside the field, and nothing is sent', async () => {
    await openMenu('currOutpBlock7_Menu');
    const before = posts.length;
    await row('CURROUTPTIMECONST').locator('button.edit').click();
    const hint = await row('CURROUTPTIMECONST').locator('.editor .hint').textContent();
    assert.match(hint, /\d/, 'the range is shown');
    await row('CURROUTPTIMECONST').locator('.editor .input').fill('100000');
    await row('CURROUTPTIMECONST').locator('.editor .save').click();
    const refusal = row('CURROUTPTIMECONST').locator('.refusal');
    await page.waitForFunction((el) => el.textContent.length > 0, await refusal.elementHandle());
    assert.match(await refusal.textContent(), /nothing sent/);
    assert.equal(posts.length, before, 'no request left the page');
    await shot('refusal', page.locator('#view'));
    await row('CURROUTPTIMECONST').locator('.editor .cancel').click();
  });

  await test('the flow unit changes and the dependent values and units follow', async () => {
    await openMenu('currOutpBlock7_Menu');
    assert.match(await valueOf('CURROUTPASSIGNEDVAL20MA'), /^50\.0+ m³\/h$/);
    await openMenu('sysUnitBlock5_Menu');
    await edit('SYSUNITVOLFLOW', 'l/s');
    await page.waitForFunction(() => /VALUE 20mA = 13\.8\d* l\/s/.test(document.querySelector('#notice').textContent));
    await waitValue('SYSUNITVOLFLOW', /^l\/s$/);
    await page.waitForFunction(() => /l\/s$/.test(document.querySelector('#pv').textContent));
    assert.match(await page.textContent('#pv'), /^3\.47\d* l\/s$/);
    await openMenu('currOutpBlock7_Menu');
    assert.match(await valueOf('CURROUTPASSIGNEDVAL20MA'), /^13\.8\d* l\/s$/);
  });

  const trim = page.locator('#methods button[data-method="TrimmCurrOutp1"]');
  const dialogText = () => page.textContent('#dialog-text');
  const waitDialog = (re) => page.waitForFunction(
    (src) => !document.querySelector('#dialog').hidden && new RegExp(src).test(document.querySelector('#dialog-text').textContent),
    re.source);

  await test('the current-output trim runs through its dialogs to the end', async () => {
    await trim.click();
    await waitDialog(/Loop should be removed/);
    await shot('method', page.locator('#dialog .box'));
    await page.click('#dialog-ok');
    await waitDialog(/reference meter/);
    await page.click('#dialog-ok');
    await waitDialog(/Enter meter value/);
    assert.match(await page.textContent('#dialog-hint'), /\d/, 'the prompt shows its range');
    await page.fill('#dialog-input .input', '4.02');
    await page.click('#dialog-ok');
    await page.waitForSelector('#dialog[data-state="done"]');
    assert.match(await dialogText(), /finished/);
    await page.click('#dialog-ok');
    assert.equal(await page.isHidden('#dialog'), true);
  });

  await test('the trim cancelled at its first dialog aborts and says why', async () => {
    await trim.click();
    await waitDialog(/Loop should be removed/);
    await page.click('#dialog-cancel');
    await page.waitForSelector('#dialog[data-state="aborted"]');
    const hint = await page.textContent('#dialog-hint');
    assert.match(hint, /cancelled the message/);
    assert.match(hint, /Abort methods run: /);
    await page.click('#dialog-ok');
  });

  await test('the trend shows samples of the primary value and the loop current', async () => {
    await page.waitForFunction(() => Number(document.querySelector('#trend').dataset.samples) >= 5, null,
      { timeout: 15_000 });
    await shot('trend', page.locator('#trend-panel'));
  });

  await test('the configuration is uploaded to a file', async () => {
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#upload')]);
    const file = join(dir, 'upload.json');
    await download.saveAs(file);
    const config = JSON.parse(readFileSync(file, 'utf8'));
    assert.equal(JSON.stringify(config).includes('FT-202'), true, 'the new tag is in the file');
  });

  await test('a file is compared after a change, then written back after its plan is confirmed', async () => {
    const file = join(dir, 'upload.json');
    await openMenu('currOutpBlock7_Menu');
    await edit('CURROUTPTIMECONST', '5');
    await waitValue('CURROUTPTIMECONST', /^5(\.0+)? s$/);
    const pick = async (button) => {
      const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click(button)]);
      await chooser.setFiles(file);
    };
    await pick('#compare');
    const differs = page.locator('#config-result tr[data-var]');
    await differs.first().waitFor();
    assert.deepEqual(await differs.evaluateAll((rows) => rows.map((r) => r.dataset.var)), ['CURROUTPTIMECONST']);
    assert.match(await differs.first().textContent(), /1(\.0+)? s.*5(\.0+)? s/);

    const writes = posts.length;
    await pick('#download');
    await page.waitForSelector('#dialog[data-state="plan"]:not([hidden])');
    const planned = page.locator('#dialog-input tr[data-result="write"]');
    assert.deepEqual(await planned.evaluateAll((rows) => rows.map((r) => r.dataset.var)), ['CURROUTPTIMECONST']);
    assert.match(await dialogText(), /Nothing is written until you confirm/);
    assert.equal(await row('CURROUTPTIMECONST').locator('.value').textContent(), await valueOf('CURROUTPTIMECONST'));
    await shot('download', page.locator('#dialog .box'));
    assert.equal(posts.slice(writes).some((u) => u.includes('/api/configuration/download')), false);
    await page.click('#dialog-ok');
    await page.waitForSelector('#dialog[data-state="done"]:not([hidden])');
    assert.equal(await page.getAttribute('#dialog-input tr[data-var="CURROUTPTIMECONST"]', 'data-result'), 'written');
    assert.match(await page.textContent('#dialog-input .equal'), /No difference/);
    await page.click('#dialog-ok');
    await waitValue('CURROUTPTIMECONST', /^1(\.0+)? s$/);
  });

  await test('a value the device sends as not-a-number shows as NaN, never as nan or null', async () => {
    // A device the description does not fit, its current output switched
    // off: its primary value (command 1) is HART's not-a-number.
    const nanState = join(dir, 'nan.json');
    writeFileSync(nanState, JSON.stringify({ transmitter_revision: 9, CURROUTPASSIGN: 0 }));
    const other = await startServer(nanState);
    const view = await browser.newPage();
    try {
      await view.goto(other.url);
      await view.waitForSelector('body[data-ready="1"]');
      assert.match(await view.textContent('#pv'), /^NaN( |$)/);
      // The trend's samples rewrite the header from their own values.
      await view.waitForFunction(() => Number(document.querySelector('#trend').dataset.samples) >= 2, null,
        { timeout: 15_000 });
      assert.match(await view.textContent('#pv'), /^NaN( |$)/);
      const header = await view.textContent('header');
      assert.doesNotMatch(header, /\bnan\b|\bnull\b|undefined/, header);
      await view.locator('header').screenshot({ path: join(shots, 'web-not-a-number.png') });
    } finally {
      await view.close();
      const ended = new Promise((r) => other.child.once('exit', r));
      other.child.kill('SIGTERM');
      await ended;
    }
  });

  await test('the menu chosen last is shown, though an earlier one is read longer', async () => {
    const slow = 'currOutpBlock7_Menu';
    await page.route((u) => u.searchParams.get('name') === slow, async (route) => {
      await new Promise((r) => setTimeout(r, 600));
      await route.continue();
    });
    try {
      const slowReply = page.waitForResponse((r) => new URL(r.url()).searchParams.get('name') === slow);
      await page.locator(`#tree a[data-menu="${slow}"]`).click();
      await page.locator('#tree a[data-menu="sysUnitBlock5_Menu"]').click();
      await page.waitForSelector('#view[data-shown="sysUnitBlock5_Menu"]');
      // The slow reading comes back later and changes nothing.
      await (await slowReply).finished();
      await page.waitForTimeout(200);
      assert.equal(await page.getAttribute('#view', 'data-shown'), 'sysUnitBlock5_Menu');
      assert.equal(await page.getAttribute('#view-body', 'data-menu'), 'sysUnitBlock5_Menu');
      assert.equal(await page.getAttribute('#view-body', 'data-loading'), null);
    } finally {
      await page.unrouteAll();
    }
  });

  await test('German: the page and the device texts', async () => {
    await page.selectOption('#lang', 'de');
    await page.waitForFunction(() => document.documentElement.lang === 'de');
    await page.waitForFunction(() => document.querySelector('[data-t="loop current"]').textContent === 'Schleifenstrom');
    assert.equal(await page.textContent('#dialog-cancel'), 'Abbrechen');
    await openMenu('sysUnitBlock5_Menu');
    await shot('german');
  });
} finally {
  await browser.close();
  child.kill('SIGTERM');
  await new Promise((r) => child.once('exit', r));
  clearTimeout(overall);
}

const failed = results.filter((r) => !r.ok).length;
console.log(`${results.length - failed} passed, ${failed} failed; screenshots in ${shots}`);
process.exit(failed ? 1 : 0);
