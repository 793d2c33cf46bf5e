import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { nav, openConsole, startSession } from './harness.mjs';

const CLIENT = ['Windows 客户端', 'pk-xh-console...demo', '今天 14:02', '正常', '停用'];
const PRODUCTION = ['生产环境', 'pk-xh-prod...3qm8', '今天 13:48', '正常', '停用'];

const INITIAL = { notice: null, count: '1 个有效密钥', rows: [PRODUCTION] };
const OPEN = { notice: ['pk-xh-console-sample-demo', '请立即保存，关闭后无法再次查看完整密钥。', '已保存'], count: '2 个有效密钥', rows: [CLIENT, PRODUCTION] };
const CLOSED = { notice: null, count: '2 个有效密钥', rows: [CLIENT, PRODUCTION] };

// [action, expected state afterwards]; null action means leaving the page and coming back.
const SCRIPT = [
  ['创建新密钥', OPEN],
  ['已保存', CLOSED],
  ['创建新密钥', OPEN],
  ['停用', OPEN],
  ['创建新密钥', OPEN],
  ['已保存', CLOSED],
  ['停用', CLOSED],
  [null, INITIAL],
  ['停用', INITIAL],
  ['创建新密钥', OPEN],
  [null, INITIAL],
];

let session;
let c;
before(async () => {
  session = await startSession();
  c = await openConsole(session);
  await nav(c.page, 'API 密钥');
});
after(async () => {
  await c.close();
  await session.close();
});

const state = (page) =>
  page.evaluate(() => {
    const notice = document.querySelector('.key-notice');
    return {
      notice: notice && [notice.querySelector('div > strong').textContent, notice.querySelector('div > p').textContent, notice.querySelector('button').textContent],
      count: document.querySelector('.desktop-panel-heading span').textContent,
      rows: [...document.querySelectorAll('.desktop-key-row')].map((r) => [
        r.querySelector('div > strong').textContent,
        r.querySelector('div > code').textContent,
        r.children[2].textContent,
        r.querySelector('em').textContent,
        r.querySelector('button').textContent,
      ]),
    };
  });

test('page structure: heading, notice and key rows', async () => {
  const { page } = c;
  const heading = await page.locator('.desktop-heading').evaluate((h) => [
    [...h.firstElementChild.children].map((e) => [e.tagName, e.textContent]),
    h.lastElementChild.innerHTML.replace(/<svg[^]*?class="([^"]+)"[^]*?<\/svg>/, '[$1]'),
  ]);
  assert.deepEqual(heading, [
    [['SPAN', 'DEVELOPER ACCESS'], ['H1', 'API 密钥'], ['P', '在服务端安全保存密钥，不要将完整密钥放入公开代码。']],
    '[lucide lucide-key-round]创建新密钥',
  ]);
  await page.getByRole('button', { name: '创建新密钥' }).click();
  const layout = await page.evaluate(() => ({
    page: [...document.querySelector('.desktop-page').children].map((e) => `${e.tagName}.${e.className}`),
    notice: [...document.querySelector('.key-notice').children].map((e) => e.tagName + (e.tagName === 'svg' ? `:${e.getAttribute('class')}:${e.getAttribute('width')}` : '')),
    panelHeading: document.querySelector('.desktop-panel-heading').innerHTML,
    row: [...document.querySelector('.desktop-key-row').children].map((e) => `${e.tagName}.${e.className}`),
    rowIcon: document.querySelector('.key-icon > svg').getAttribute('width'),
  }));
  assert.deepEqual(layout, {
    page: ['DIV.desktop-heading', 'SECTION.key-notice', 'SECTION.desktop-panel'],
    notice: ['svg:lucide lucide-sparkles:18', 'DIV', 'BUTTON'],
    panelHeading: '<div><span>2 个有效密钥</span><h2>密钥列表</h2></div>',
    row: ['SPAN.key-icon', 'DIV.', 'SPAN.', 'EM.', 'BUTTON.'],
    rowIcon: '16',
  });
  await c.page.getByRole('button', { name: '已保存' }).click();
});

test('state table: create, save, deactivate and leaving the page', async () => {
  const { page } = c;
  await nav(page, '总览');
  await nav(page, 'API 密钥');
  assert.deepEqual(await state(page), INITIAL);
  for (const [i, [action, expected]] of SCRIPT.entries()) {
    if (action === null) {
      await nav(page, '账户');
      await nav(page, 'API 密钥');
    } else {
      await page.getByRole('button', { name: action }).first().click();
    }
    assert.deepEqual(await state(page), expected, `step ${i + 1}: ${action ?? 'leave and return'}`);
  }
});
