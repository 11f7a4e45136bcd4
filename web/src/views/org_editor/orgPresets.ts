// Fixed ready-made texts of the organisation editor: briefs, personas, the role-prompt skeleton and tool picks.

function brief(heading: string, position: string, goals: string[], strategies: string[], duties: string): string {
  return [
    `${heading}\n${position}`,
    `## 当前阶段目标\n${goals.map((goal) => `- ${goal}`).join("\n")}`,
    `## 工作策略\n${strategies.map((strategy) => `- ${strategy}`).join("\n")}`,
    `## 主动运营要求\n${duties}`,
  ].join("\n\n");
}

export const CORE_BUSINESS_TEMPLATES: { label: string; text: string }[] = [
  {
    label: "创业公司",
    text: brief(
      "## 业务定位",
      "我们是一家___公司，核心产品/服务是___。",
      ["完成产品 MVP 并上线", "获取首批 100 个种子用户", "验证产品-市场匹配度"],
      ["产品优先：先打磨核心功能，再扩展", "精益运营：小规模验证后再投入推广资源", "数据驱动：关注用户留存率和活跃度"],
      "负责人需持续推进：产品开发进度跟踪、市场调研执行、用户反馈收集与分析、团队任务协调。每个复盘周期应有可交付成果。",
    ),
  },
  {
    label: "内容运营",
    text: brief(
      "## 业务定位",
      "面向___领域的内容创作与分发平台/账号。",
      ["建立稳定的内容生产流程（每周___篇）", "核心平台粉丝/订阅达到___", "形成可复制的爆款内容方法论"],
      ["选题驱动：每周策划会确定选题方向", "数据复盘：分析每篇内容的阅读/互动数据", "持续迭代：根据数据调整内容策略"],
      "负责人需持续推进：选题策划与分配、内容质量把控、发布排期管理、数据复盘与策略调整。确保内容产出不中断。",
    ),
  },
  {
    label: "软件项目",
    text: brief(
      "## 项目定位",
      "为___开发的___系统/应用。",
      ["完成___模块的开发与测试", "交付可演示的版本给___", "技术文档同步更新"],
      ["迭代开发：按优先级排列功能，每轮迭代2周", "质量保障：代码审查 + 自动化测试覆盖", "文档先行：关键架构决策必须文档化"],
      "负责人需持续推进：任务拆解与分配、代码审查、进度跟踪、阻塞问题排除、与需求方沟通确认。",
    ),
  },
  {
    label: "研究课题",
    text: brief(
      "## 课题方向",
      "研究___领域的___问题。",
      ["完成文献调研，形成研究综述", "确定研究方案和实验设计", "产出阶段性研究报告"],
      ["文献先行：系统梳理相关领域进展", "实验验证：设计对照实验验证假设", "定期交流：团队内部周会分享进展"],
      "负责人需持续推进：文献调研分配、研究方案讨论、实验进度追踪、成果整理与汇报。",
    ),
  },
  {
    label: "电商运营",
    text: brief(
      "## 业务定位",
      "面向___的___品类电商。",
      ["完成店铺搭建和首批___个 SKU 上架", "月销售额达到___", "建立稳定的供应链和客服流程"],
      ["选品驱动：通过市场分析确定主推品类", "流量获取：___平台引流 + 内容营销", "复购优先：客户满意度和复购率是核心指标"],
      "负责人需持续推进：选品调研、供应链管理、营销活动策划执行、客户反馈处理、数据分析与策略调整。确保日常运营不中断。",
    ),
  },
];

export const USER_PERSONA_PRESETS: { title: string; description: string }[] = [
  { title: "董事长", description: "组织最高决策者" },
  { title: "产品负责人", description: "项目需求方与最终验收人" },
  { title: "出品人", description: "内容方向决策者" },
  { title: "投资人", description: "外部投资方" },
  { title: "甲方", description: "项目委托方" },
  { title: "课题负责人", description: "研究课题主持人" },
];

export function buildRolePrompt(title: string, goal: string, backstory: string): string {
  return [
    `你是一位经验丰富的${title || "专业人员"}。`,
    "",
    "## 核心职责",
    `- ${goal || "待定义"}`,
    "",
    "## 工作风格",
    "- 沟通简洁高效，结论先行",
    "- 重要决策写入组织黑板",
    "- 主动向上级汇报进展",
    "",
    "## 专业背景",
    backstory || "请在此描述角色的专业背景、经验和能力特长",
  ].join("\n");
}

export const ROLE_PROMPT_PLACEHOLDER = [
  "可选。不填写时系统将根据岗位名称、目标、背景自动生成角色描述。",
  "",
  "填写后将替代自动生成的内容，可更精细地控制角色行为。",
  "",
  "示例：你是一位资深前端工程师。",
  "## 核心职责",
  "- 负责页面组件开发与性能优化",
  "- 审查前端代码并维护组件库",
].join("\n");

const TOOL_RULES: { words: string[]; tools: string[] }[] = [
  { words: ["ceo", "执行官"], tools: ["research", "planning", "memory"] },
  { words: ["cto", "技术总监"], tools: ["research", "planning", "filesystem", "memory"] },
  { words: ["cmo", "市场"], tools: ["research", "planning", "memory"] },
  { words: ["cpo", "产品总监"], tools: ["research", "planning", "memory"] },
  { words: ["工程师", "开发", "dev"], tools: ["filesystem", "memory"] },
  { words: ["运营", "content"], tools: ["research", "filesystem", "memory"] },
  { words: ["设计", "design"], tools: ["browser", "filesystem"] },
  { words: ["产品经理", "pm"], tools: ["research", "planning", "memory"] },
  { words: ["seo"], tools: ["research", "memory"] },
];

/** Tool categories for a role title: the first matching rule wins. */
export function recommendNodeTools(title: string): string[] {
  const lower = title.toLowerCase();
  const rule = TOOL_RULES.find((candidate) => candidate.words.some((word) => lower.includes(word)));
  return [...(rule?.tools ?? ["research", "memory"])];
}
