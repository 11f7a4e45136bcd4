// `.env` header and the language-model endpoint file of a new workspace.
#include "data/workspace_templates.hpp"

namespace zv::data::templates {

// Every line begins with "#", so a new .env made from this header alone defines no variables. Keys
// set later are written below these lines.
const std::string_view kEnvHeader =
    "# Zelmorvin workspace environment (managed by Velsario)\n"
    "#\n"
    "# - Only keys you explicitly set in Velsario are written here.\n"
    "# - Clearing a value removes the key from this file.\n"
    "# - For the full template, see examples/.env.example\n";

// Starting endpoint file for a new workspace, kept as raw JSON text. Because it is a raw string,
// the \" pairs inside the extra_params note reach the file unchanged and act as JSON escapes. The
// lists endpoints, compiler_endpoints and stt_endpoints start empty, so no model is configured
// until entries are added. Every key starting with _doc holds field notes and sample entries, and
// by its own text the program ignores those keys. The samples name an environment variable in
// api_key_env instead of a key, so the file holds no secret. settings carries default retry,
// health-check and failover values. The text ends with a newline.
const std::string_view kLlmEndpoints = R"JSON({
  "_doc": "Zelmorvin 大模型端点配置文件（LLM endpoints）。endpoints 为主对话模型列表，compiler_endpoints 为提示词编译等辅助任务使用的模型列表，stt_endpoints 为语音识别模型列表。以 _doc 开头的键仅作说明，程序会忽略它们。",
  "_doc_fields": {
    "name": "端点名称，在同一列表内唯一，例如 primary",
    "provider": "服务商标识：anthropic, openai, dashscope, dashscope-intl, kimi-cn, kimi-int, minimax-cn, minimax-int, deepseek, openrouter, siliconflow, siliconflow-intl, volcengine, zhipu-cn, zhipu-int",
    "api_type": "接口协议：anthropic 或 openai",
    "base_url": "接口基础地址，例如 https://api.openai.com/v1",
    "api_key_env": "保存 API Key 的环境变量名（在工作区 .env 中设置），不要在此文件中直接填写密钥",
    "model": "模型名称",
    "priority": "优先级，数值越小越优先，1 为最高",
    "max_tokens": "单次回复的最大 token 数",
    "timeout": "请求超时时间（秒）",
    "capabilities": "模型能力列表：text, vision, video, tools, thinking, audio, pdf",
    "extra_params": "随请求附带的额外参数（对象），例如 {\"enable_thinking\": true}",
    "note": "备注，可选"
  },
  "_doc_examples": [
    {
      "_doc": "主模型示例：OpenAI",
      "name": "primary",
      "provider": "openai",
      "api_type": "openai",
      "base_url": "https://api.openai.com/v1",
      "api_key_env": "OPENAI_API_KEY",
      "model": "gpt-4o-mini",
      "priority": 1,
      "max_tokens": 8192,
      "timeout": 180,
      "capabilities": [
        "text",
        "tools"
      ]
    },
    {
      "_doc": "备用模型示例：阿里云百炼（DashScope），开启深度思考",
      "name": "backup-dashscope",
      "provider": "dashscope",
      "api_type": "openai",
      "base_url": "https://dashscope.aliyuncs.com/compatible-mode/v1",
      "api_key_env": "DASHSCOPE_API_KEY",
      "model": "qwen3-max",
      "priority": 2,
      "max_tokens": 8192,
      "timeout": 180,
      "capabilities": [
        "text",
        "tools",
        "thinking"
      ],
      "extra_params": {
        "enable_thinking": true
      }
    },
    {
      "_doc": "智谱 AI 国内站示例",
      "name": "zhipu-cn-glm5",
      "provider": "zhipu-cn",
      "api_type": "openai",
      "base_url": "https://open.bigmodel.cn/api/paas/v4",
      "api_key_env": "ZHIPU_API_KEY",
      "model": "glm-5",
      "priority": 3,
      "max_tokens": 8192,
      "timeout": 180,
      "capabilities": [
        "text",
        "tools",
        "thinking"
      ]
    },
    {
      "_doc": "智谱 AI 国际站示例",
      "name": "zhipu-int-glm5",
      "provider": "zhipu-int",
      "api_type": "openai",
      "base_url": "https://api.z.ai/api/paas/v4",
      "api_key_env": "ZHIPU_API_KEY",
      "model": "glm-5",
      "priority": 4,
      "max_tokens": 8192,
      "timeout": 180,
      "capabilities": [
        "text",
        "tools",
        "thinking"
      ]
    }
  ],
  "endpoints": [],
  "compiler_endpoints": [],
  "_doc_stt_endpoints": "语音识别（STT）端点。支持两种协议：OpenAI 兼容的 /audio/transcriptions 接口，以及 DashScope 的语音识别接口。按 priority 依次尝试。",
  "_doc_stt_examples": [
    {
      "name": "openai-stt",
      "provider": "openai",
      "api_type": "openai",
      "base_url": "https://api.openai.com/v1",
      "api_key_env": "OPENAI_API_KEY",
      "model": "gpt-4o-transcribe",
      "priority": 1
    },
    {
      "name": "dashscope-stt",
      "provider": "dashscope",
      "api_type": "openai",
      "base_url": "https://dashscope.aliyuncs.com/compatible-mode/v1",
      "api_key_env": "DASHSCOPE_API_KEY",
      "model": "qwen3-asr-flash",
      "priority": 2
    }
  ],
  "stt_endpoints": [],
  "settings": {
    "retry_count": 2,
    "retry_delay_seconds": 2,
    "health_check_interval": 60,
    "fallback_on_error": true,
    "allow_failover_with_tool_context": false
  }
}
)JSON";

}  // namespace zv::data::templates
