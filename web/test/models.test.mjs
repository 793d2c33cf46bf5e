import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { nav, openConsole, startSession, texts } from './harness.mjs';

const ALL = [
  'GPT 5.5', 'GPT 5.6 SOL', 'GPT Image 2', 'Nano Banana 2', 'Digital Human', 'Omni Flash 10s', 'Veo 3.1 Fast',
  'Amazon Product', 'Douyin Copy', 'Douyin Materials', 'Douyin Product', 'Instagram Parse', 'Shopee Extract', 'WeChat Channels',
];

// [tab label, search text, visible names]
const FILTERS = [
  ['全部', '', ALL],
  ['对话', '', ['GPT 5.5', 'GPT 5.6 SOL']],
  ['图片', '', ['GPT Image 2', 'Nano Banana 2']],
  ['视频', '', ['Digital Human', 'Omni Flash 10s', 'Veo 3.1 Fast']],
  ['数据解析', '', ALL.slice(7)],
  ['全部', 'gpt', ['GPT 5.5', 'GPT 5.6 SOL', 'GPT Image 2']],
  ['图片', 'gpt', ['GPT Image 2']],
  ['全部', 'DOUYIN', ['Douyin Copy', 'Douyin Materials', 'Douyin Product']],
  ['全部', 'image', ['GPT Image 2']],
  ['全部', '抖音', []],
  ['全部', ' ', ALL],
  ['全部', '  ', []],
  ['全部', 'wechat', ['WeChat Channels']],
  ['全部', 'sol', ['GPT 5.6 SOL']],
  ['全部', 'parser', []],
  ['全部', 'gpt-5', []],
  ['全部', ' 2', ['GPT Image 2', 'Nano Banana 2']],
  ['数据解析', 'gpt', []],
  ['视频', '3.1', ['Veo 3.1 Fast']],
];

let session;
let c;
before(async () => {
  session = await startSession();
  c = await openConsole(session);
  await nav(c.page, '模型工作区');
});
after(async () => {
  await c.close();
  await session.close();
});

const view = (page) =>
  page.evaluate(() => ({
    count: document.querySelector('.desktop-count').textContent,
    active: [...document.querySelectorAll('.desktop-tabs button')].filter((b) => b.className === 'active').map((b) => b.textContent),
    names: [...document.querySelectorAll('.desktop-model-grid > article h2')].map((h) => h.textContent),
    gridChildren: document.querySelector('.desktop-model-grid').children.length,
    pageText: document.querySelector('.desktop-page').textContent,
  }));

test('start state: heading, tabs, search field and all fourteen cards', async () => {
  const { page } = c;
  const heading = await page.evaluate(() => {
    const h = document.querySelector('.desktop-heading');
    return [...h.firstElementChild.children].map((e) => [e.tagName, e.textContent]).concat([[h.lastElementChild.tagName, h.lastElementChild.className]]);
  });
  assert.deepEqual(heading, [
    ['SPAN', 'MODEL CATALOG'],
    ['H1', '模型工作区'],
    ['P', '一个密钥调用所有已开通模型，按实际用量结算。'],
    ['SPAN', 'desktop-count'],
  ]);
  assert.deepEqual(await texts(page.locator('.desktop-tabs button')), ['全部', '对话', '图片', '视频', '数据解析']);
  const input = await page.locator('.desktop-model-tools label > input').evaluate((i) => [i.getAttribute('aria-label'), i.placeholder, i.value, i.previousElementSibling.getAttribute('class'), i.previousElementSibling.getAttribute('width')]);
  assert.deepEqual(input, ['搜索模型', '搜索模型', '', 'lucide lucide-search', '15']);
  const v = await view(page);
  assert.equal(v.count, '14 个在线模型');
  assert.deepEqual(v.active, ['全部']);
  assert.deepEqual(v.names, ALL);
});

test('model cards show orb, badge, name, description, up to three tags and the footer', async () => {
  const cards = await c.page.locator('.desktop-model-grid > article').evaluateAll((as) =>
    as.map((a) => ({
      children: [...a.children].map((e) => `${e.tagName}.${e.className}`),
      orb: [a.children[0].className, a.children[0].firstElementChild.getAttribute('class'), a.children[0].firstElementChild.getAttribute('width')],
      badge: a.children[1].innerHTML,
      text: [a.children[2].textContent, a.children[3].textContent],
      tags: [...a.children[4].children].map((s) => s.textContent),
      footer: [...a.children[5].children].map((e) => [e.tagName, e.textContent]),
    })),
  );
  const expected = {
    'GPT 5.5': ['chat', '通用推理与长文本对话', ['stream', 'tools', 'vision'], '按 Token 计费'],
    'GPT 5.6 SOL': ['chat', '高性能代码与复杂任务处理', ['stream', 'tools'], '按 Token 计费'],
    'GPT Image 2': ['image', '文生图与图像编辑', ['generation', 'edit'], '按次计费'],
    'Nano Banana 2': ['image', '快速图像生成与重绘', ['generation', 'edit'], '按次计费'],
    'Digital Human': ['video', '数字人口播视频生成', ['async'], '按次计费'],
    'Omni Flash 10s': ['video', '十秒快速视频生成', ['async'], '按次计费'],
    'Veo 3.1 Fast': ['video', '高质量快速视频生成', ['async'], '按次计费'],
    'Amazon Product': ['parser', '亚马逊商品数据解析', ['structured'], '按次计费'],
    'Douyin Copy': ['parser', '抖音文案提取', ['structured'], '按次计费'],
    'Douyin Materials': ['parser', '抖音素材解析', ['structured'], '按次计费'],
    'Douyin Product': ['parser', '抖音商品解析', ['structured'], '按次计费'],
    'Instagram Parse': ['parser', 'Instagram 内容解析', ['structured'], '按次计费'],
    'Shopee Extract': ['parser', 'Shopee 商品数据提取', ['structured'], '按次计费'],
    'WeChat Channels': ['parser', '视频号内容解析', ['structured'], '按次计费'],
  };
  assert.equal(cards.length, 14);
  for (const card of cards) {
    const [category, description, tags, pricing] = expected[card.text[0]];
    assert.deepEqual(card, {
      children: ['DIV.' + `model-orb ${category}`, 'SPAN.desktop-online', 'H2.', 'P.', 'DIV.capabilities', 'FOOTER.'],
      orb: [`model-orb ${category}`, 'lucide lucide-sparkles', '19'],
      badge: '<i></i>ONLINE',
      text: [card.text[0], description],
      tags,
      footer: [['SPAN', pricing], ['BUTTON', '查看接入']],
    });
  }
});

test('tab and name filters, with the live count', async () => {
  const { page } = c;
  const search = page.getByLabel('搜索模型');
  for (const [tab, text, names] of FILTERS) {
    // Change the search first, then the tab, so both orders of update are exercised.
    await search.fill(text);
    await page.locator('.desktop-tabs button', { hasText: tab }).click();
    const v = await view(page);
    const label = `tab ${tab}, search ${JSON.stringify(text)}`;
    assert.deepEqual(v.names, names, label);
    assert.equal(v.gridChildren, names.length, label);
    assert.equal(v.count, `${names.length} 个在线模型`, label);
    assert.deepEqual(v.active, [tab], label);
    assert.equal(await search.inputValue(), text, 'the search text is kept as typed');
  }
});

test('an empty result shows no message besides the zero count', async () => {
  const { page } = c;
  await page.locator('.desktop-tabs button', { hasText: '全部' }).click();
  await page.getByLabel('搜索模型').fill('抖音');
  const v = await view(page);
  assert.equal(v.count, '0 个在线模型');
  assert.equal(v.gridChildren, 0);
  const layout = await page.evaluate(() => [...document.querySelector('.desktop-page').children].map((e) => [e.className, e.textContent]));
  assert.deepEqual(layout, [
    ['desktop-heading', 'MODEL CATALOG模型工作区一个密钥调用所有已开通模型，按实际用量结算。0 个在线模型'],
    ['desktop-model-tools', '全部对话图片视频数据解析'],
    ['desktop-model-grid', ''],
  ]);
});

test('typing character by character updates the grid on every keystroke', async () => {
  const { page } = c;
  await page.getByLabel('搜索模型').fill('');
  const counts = [];
  for (const ch of 'gpt 5') {
    await page.getByLabel('搜索模型').press(ch === ' ' ? 'Space' : ch);
    counts.push((await view(page)).count);
  }
  assert.deepEqual(counts, ['5 个在线模型', '3 个在线模型', '3 个在线模型', '3 个在线模型', '2 个在线模型']);
  assert.deepEqual((await view(page)).names, ['GPT 5.5', 'GPT 5.6 SOL']);
});

test('"查看接入" does nothing', async () => {
  const { page } = c;
  await page.getByLabel('搜索模型').fill('');
  const before = await page.locator('.desktop-main').innerHTML();
  await page.getByRole('button', { name: '查看接入' }).first().click();
  assert.equal(await page.locator('.desktop-main').innerHTML(), before);
});
