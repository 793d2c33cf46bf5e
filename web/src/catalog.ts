export type Category = 'chat' | 'image' | 'video' | 'parser';

export interface ModelEntry {
  id: string;
  name: string;
  category: Category;
  description: string;
  pricingLabel: string;
  status: 'online';
  capabilities: readonly string[];
}

export type TabId = 'all' | Category;

export const categoryTabs: readonly { id: TabId; label: string }[] = [
  { id: 'all', label: '全部' },
  { id: 'chat', label: '对话' },
  { id: 'image', label: '图片' },
  { id: 'video', label: '视频' },
  { id: 'parser', label: '数据解析' },
];

const TOKEN = '按 Token 计费';
const PER_CALL = '按次计费';

function entry(id: string, name: string, category: Category, description: string, capabilities: string[]): ModelEntry {
  return {
    id,
    name,
    category,
    description,
    pricingLabel: category === 'chat' ? TOKEN : PER_CALL,
    status: 'online',
    capabilities,
  };
}

// Display order is catalog order.
export const catalog: readonly ModelEntry[] = [
  entry('gpt-5.5', 'GPT 5.5', 'chat', '通用推理与长文本对话', ['stream', 'tools', 'vision']),
  entry('gpt-5.6-sol', 'GPT 5.6 SOL', 'chat', '高性能代码与复杂任务处理', ['stream', 'tools']),
  entry('gpt-image-2', 'GPT Image 2', 'image', '文生图与图像编辑', ['generation', 'edit']),
  entry('nano-banana-2', 'Nano Banana 2', 'image', '快速图像生成与重绘', ['generation', 'edit']),
  entry('digital-human', 'Digital Human', 'video', '数字人口播视频生成', ['async']),
  entry('omni-flash-10s', 'Omni Flash 10s', 'video', '十秒快速视频生成', ['async']),
  entry('veo-3-1-fast-fl', 'Veo 3.1 Fast', 'video', '高质量快速视频生成', ['async']),
  entry('amazon-product', 'Amazon Product', 'parser', '亚马逊商品数据解析', ['structured']),
  entry('douyin-copy-extract', 'Douyin Copy', 'parser', '抖音文案提取', ['structured']),
  entry('douyin-materials', 'Douyin Materials', 'parser', '抖音素材解析', ['structured']),
  entry('douyin-product', 'Douyin Product', 'parser', '抖音商品解析', ['structured']),
  entry('ins-parse', 'Instagram Parse', 'parser', 'Instagram 内容解析', ['structured']),
  entry('shopee-extract', 'Shopee Extract', 'parser', 'Shopee 商品数据提取', ['structured']),
  entry('wechat-channels-parse', 'WeChat Channels', 'parser', '视频号内容解析', ['structured']),
];

// Only the name is searched, case-insensitively, with the text exactly as typed.
export function visibleModels(models: readonly ModelEntry[], tab: TabId, search: string): ModelEntry[] {
  const needle = search.toLowerCase();
  return models.filter(
    (m) => (tab === 'all' || m.category === tab) && m.name.toLowerCase().includes(needle),
  );
}
