// Saves a PNG of every console page at the usual and the smallest window size.
// Usage: node scripts/screenshots.mjs [folder]   (default /tmp/xiuhe-shots)
// Serves ../dist itself unless XIUHE_PREVIEW_URL names a running preview.
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { nav, openConsole, startSession } from '../test/harness.mjs';

const folder = process.argv[2] ?? '/tmp/xiuhe-shots';
const SIZES = [
  [1280, 820],
  [960, 640],
];
// [file name, navigation label, extra steps]
const SHOTS = [
  ['dashboard', '总览'],
  ['models', '模型工作区'],
  ['models-search', '模型工作区', (page) => page.getByLabel('搜索模型').fill('gpt')],
  ['keys', 'API 密钥'],
  ['keys-created', 'API 密钥', (page) => page.getByRole('button', { name: '创建新密钥' }).click()],
  ['logs', '调用记录'],
  ['wallet', '账户'],
];

await mkdir(folder, { recursive: true });
const session = await startSession();
try {
  for (const [width, height] of SIZES) {
    const c = await openConsole(session, { width, height, reducedMotion: 'reduce' });
    for (const [name, label, step] of SHOTS) {
      await nav(c.page, '总览');
      await nav(c.page, label);
      await step?.(c.page);
      await c.page.mouse.move(0, height - 1);
      const file = join(folder, `${name}-${width}x${height}.png`);
      await c.page.screenshot({ path: file });
      console.log(file);
    }
    await c.close();
  }
} finally {
  await session.close();
}
