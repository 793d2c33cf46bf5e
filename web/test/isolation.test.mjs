import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { SCRIPT_PATH, STYLE_PATH, nav, openConsole, startSession } from './harness.mjs';

let session;
before(async () => {
  session = await startSession();
});
after(() => session.close());

// Drives every control of every page, then checks what the page script did along the way.
test('the console loads only its three files and uses no timer, storage, cookie, network or host API', async () => {
  const c = await openConsole(session);
  const { page } = c;
  const messages = [];
  page.on('console', (m) => messages.push(`${m.type()}: ${m.text()}`));

  for (const label of ['总览', '模型工作区', 'API 密钥', '调用记录', '账户']) {
    await nav(page, label);
    if (label === '模型工作区') await page.getByLabel('搜索模型').pressSequentially('gpt');
    const buttons = page.locator('#root button');
    const count = await buttons.count();
    // Click from the last to the first, so the page-switching buttons come after the page's own.
    for (let i = count - 1; i >= 0; i--) {
      const button = buttons.nth(i);
      if (await button.isVisible()) await button.click();
    }
  }
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');

  const base = new URL(session.base);
  assert.deepEqual(c.requests.map((u) => new URL(u).pathname).sort(), ['/', SCRIPT_PATH, STYLE_PATH].sort());
  assert.ok(c.requests.every((u) => new URL(u).origin === base.origin));
  assert.deepEqual(await page.evaluate(() => window.__forbidden), []);
  assert.deepEqual(c.errors, []);
  assert.deepEqual(messages, []);
  assert.equal(page.url(), session.base, 'no navigation happened');
  assert.equal(c.context.pages().length, 1, 'no window was opened');

  // The traps themselves are live: the same calls from the page are caught.
  const caught = await page.evaluate(() => {
    setTimeout(() => {}, 0);
    void localStorage;
    void document.cookie;
    return window.__forbidden;
  });
  assert.deepEqual(caught, ['setTimeout', 'localStorage', 'cookie']);
  await c.close();
});

test('the page renders into #root without any request beyond its own files, even when everything else is blocked', async () => {
  // Fonts, images or a favicon would show up here as extra requests.
  const c = await openConsole(session, { width: 960, height: 640 });
  await nav(c.page, '模型工作区');
  await nav(c.page, 'API 密钥');
  await c.page.getByRole('button', { name: '创建新密钥' }).click();
  assert.equal(c.requests.length, 3);
  assert.equal(await c.page.locator('#root > .desktop-shell').count(), 1);
  await c.close();
});
