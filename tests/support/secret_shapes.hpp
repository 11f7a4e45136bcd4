#pragma once
// Lines with a secret in each shape the masker knows, for tests that look for any part of it in
// what the program hands out. "{}" in a shape stands for a secret; private key bodies hold one
// on each line.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zv::test {

// A secret of its own for each shape and place in it, so that each can be looked for alone.
inline std::string shape_secret(size_t shape, char tag = 'a') {
  return "Zx" + std::to_string(100 + shape) + tag + "Qv7Lm2Np9Rt4Ks8Wd3Hy6Jb5Gc1Fe";
}

// Every label the masker takes for a private key, its block written with line breaks and on one
// line of escaped JSON.
inline std::vector<std::string> private_key_shapes() {
  const char* labels[] = {"RSA PRIVATE KEY",       "EC PRIVATE KEY",     "DSA PRIVATE KEY",
                          "OPENSSH PRIVATE KEY",   "PRIVATE KEY",        "ENCRYPTED PRIVATE KEY",
                          "PGP PRIVATE KEY BLOCK", "ed25519 private key"};
  std::vector<std::string> shapes;
  for (std::string label : labels) {
    const std::string begin = "-----BEGIN " + label + "-----";
    const std::string end = "-----END " + label + "-----";
    shapes.push_back(begin + "\n{}\n{}\n{}\n" + end);
    shapes.push_back(R"({"pem": ")" + begin + R"(\n{}\n{}\n)" + end + R"(\n"})");
  }
  shapes.push_back(
      "-----BEGIN OPENSSH PRIVATE KEY-----\r\n{}\r\n{}\r\n-----END OPENSSH PRIVATE KEY-----");
  shapes.push_back(
      "-----BEGIN DSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\n\n{}\n-----END DSA PRIVATE "
      "KEY-----");
  return shapes;
}

inline std::vector<std::string> secret_shapes() {
  std::vector<std::string> shapes = {
      "Authorization: Bearer {}",
      "proxy-authorization: Basic {}",
      "GET /v1 headers={'Authorization': 'Bearer {}'}",
      "Cookie: theme=dark; session={}",
      "Set-Cookie: sid={}; Path=/; HttpOnly",
      "connecting to https://admin:{}@db.example.com:5432/app",
      "REDIS_URL=redis://:{}@127.0.0.1:6379/0",
      "OPENAI_API_KEY={}",
      "export ANTHROPIC_API_KEY='{}'",
      "DEEPSEEK_KEY: {}",
      R"({"api_key": "{}", "model": "m"})",
      R"("payload": "{\"client_secret\":\"{}\"}")",
      "x-api-key: {}",
      "password = {} (from the form)",
      "密码：{}",
      "run --token {} --verbose",
      "grant_type=refresh&refresh_token={}&scope=all",
      "aws_secret_access_key = {}",
      "privateKey={}",
      "key sk-proj-{} used",
      "pushing with ghp_{}",
      "slack xoxb-{}",
      "hub hf_{}",
      "jwt eyJ{}.eyJ{}.{}",
      // The value on a line after its name or scheme.
      "OPENAI_API_KEY=\n{}",
      "Authorization: Bearer\n{}",
      "password:\n    {}",
      "Proxy-Authorization: Basic\n {}",
      "api_token: |-\n  {}",
      "export API_SECRET=\\\n  {}",
      // A value that goes on over lines: masked on each of them.
      "api_token: |\n  {}\n  {}",
      "client_secret: >-\n    {}\n\n    {} {}",
      "secret: !vault |\n  $ANSIBLE_VAULT;1.1;AES256\n  {}\n  {}",
      "  private_key: |2+ # kept as written\n      {}\n     {}",
      "db_password: >\r\n  {}\r\n  {}",
      "api_keys:\n- {}\n- '{}'",
      "  api_keys:\n    - {}\n    -   {}\n        {}",
      "export API_SECRET={}\\\n{}\\\n  {}",
      "password: \"{}\n  {}\n  {}\" and after",
      "token: '{}\r\n{}'",
      "password: # set below\n  {}",
      "password:   # a list below\n\n  - {}\n  - {}",
      "secret: &creds !vault |\n  {}\n  {}",
      "\"api_keys\": [\n  \"{}\",\n  \"{}\"\n]",
      "api_keys: [{},\n  {}]",
      "password: # set below\n# more notes\n\n  {}",
      // Names people write in .env files, and plural names of secrets.
      "DB_PASS={}",
      "SMTP_PASS: {}",
      "export MAIL_PASS='{}'",
      "DB_PW={}",
      "api_tokens: [{}, {}]",
      "auth_tokens: [\n  {},\n  {}\n]",
      "access_tokens:\n  - {}\n  - {}",
      // An environment list: the entry's name names the secret, its value field holds it.
      "env:\n  - name: API_KEY\n    value: \"{}\"",
      "env:\n- name: DB_PASSWORD\n  # from the vault\n  value: {}",
      "[{\"name\": \"SMTP_PASS\", \"value\": \"{}\"}]",
      "{\n  \"name\": \"AUTH_TOKEN\",\n  \"value\": \"{}\"\n}",
      // A continued line whose next line only goes on.
      "export SERVICE_PASSWORD=\\\n\\\n{}",
      "export API_SECRET={}\\\n\\\n{}",
      // A quote a cut left open, where a quoted value ends with its line.
      "body={\"user\": \"bob\", \"password\": \"{}",
      "config={'api_key': '{}... (truncated)",
      // Quotes written three at a time, or next to the rest of a shell word.
      "password=\"\"\"{}\n{}\"\"\"",
      "secret='''{}''' ok",
      "DB_PASS=''{}",
      "DB_PASS='{}'{}",
      // A quote left open, then a field whose value opens a quote of its own.
      "secret='{}\n  password: '{}'",
      // Mappings under a plural name, on one line or below it.
      "secret_keys: {primary: {}, backup: {}}",
      "api_keys:\n  openai: {}\n  backup: {}",
      // Entries whose value comes before their name, with a note after it, as attributes.
      "env:\n  - value: \"{}\"\n    name: API_KEY\n  - name: HOST",
      "[{\"value\": \"{}\", \"name\": \"SMTP_PASS\"}]",
      "env:\n  - name: API_KEY  # from the vault\n    value: {}",
      "<add key=\"DbPassword\" value=\"{}\" />",
      "<add value=\"{}\" key=\"Db.Password\"/>\n<add key=\"Host\" value=\"h\"/>",
      // A Dockerfile's instruction, and options with dotted names.
      "RUN make\nENV DB_PASSWORD {}",
      "--db.password {}",
      "['--mail.password', '{}']",
      // Credentials in command lines.
      "curl -u admin:'{} x' https://example.com",
      "curl -u 'adm'\"'\"'in:{}' https://example.com",
      "mysql -p'{} x' db",
      "curl -u admin:{} https://example.com",
      "curl --user admin:{} -X POST",
      "curl -sSu admin:{} https://example.com",
      "curl -u \\\n  admin:{} https://example.com",
      "sshpass -vp {} ssh host",
      "curl -X POST \\\n  -u 'admin:{}' \\\n  --proxy-user proxy:{} https://example.com",
      "/usr/bin/curl -uadmin:{} https://example.com",
      "sshpass -p {} ssh host",
      "sshpass -p{} ssh host",
      "mysql -uroot -p{} app",
      "mysqldump --password={} app",
      "redis-cli -a {} ping",
      "smbclient //host/share -U admin%{}",
      "lftp -u admin,{} sftp://host",
      "openssl pkcs12 -in a.p12 -passin pass:{} -passout env:{}",
      "keytool -list -storepass {} -keypass {}",
      "docker login -u me -p {} registry.example.com",
      "ldapsearch -x -D cn=admin -w {} -b dc=example",
      "zip -P {} out.zip file",
      "7z x -p{} archive.7z",
      // Argument lists written as lists (a program's log, an exception's text).
      "['curl', '-u', 'admin:{}', 'https://x']",
      "[\"--password\", \"{}\"]",
      "Command '['/usr/bin/mysql', '-uroot', '-p{}', 'db']' returned non-zero exit status 1.",
      "[\n  \"sshpass\",\n  \"-p\",\n  \"{}\"\n]",
      "('--api-key', '{}')",
      "[\\\"docker\\\", \\\"login\\\", \\\"-p\\\", \\\"{}\\\"]",
      // Tokens that a URL's path carries under no name: a chat bot's, a webhook's.
      "HTTP Request: POST https://api.telegram.org/bot123456789:{}/getUpdates \"HTTP/1.1 200 OK\"",
      "{\"url\": \"https:\\/\\/api.telegram.org\\/bot987654321:{}\\/sendMessage\"}",
      "token 123456789:{} in use",
      "POST https://hooks.slack.com/services/T0{}/B0{}/{} 200",
      "hook https://open.feishu.cn/open-apis/bot/v2/hook/{}?x=1",
      "https://discord.com/api/webhooks/123456/{}",
      "\"https:\\/\\/example.com\\/hooks\\/{}\"",
      // Names that end in a session or a webhook's address.
      "TELEGRAM_SESSION={}",
      "SLACK_WEBHOOK_URL=https://example.com/x/{}",
      "webhookUrl: {}",
      // A validation error: the field's name, and the refused input on the line below.
      "1 validation error for Settings\ntelegram_bot_token\n  String should have at most 9 "
      "characters [type=string_too_long, input_value='{}', input_type=str]",
      "2 validation errors for Config\nendpoints.0.api_key\n  Input should be a valid integer "
      "[type=int_type, input_value={}, input_type=str]",
      "{\"detail\": [{\"type\": \"string_too_short\", \"loc\": [\"body\", \"app_secret\"], "
      "\"msg\": \"too short\", \"input\": \"{}\"}]}",
      // Pairs of a name and its value, an element named as a secret.
      "environ: [('DB_PASSWORD', '{}'), ('PATH', '/usr/bin')]",
      "[[\"API_KEY\", \"{}\"], [\"HOST\", \"h\"]]",
      "<password>{}</password>",
      "<ApiKey>{}</ApiKey><Region>x</Region>",
      // An option whose value stands on the next line.
      "mysql --password \\\n  {} db",
      "cli --token \\\n\\\n{}",
      "run --api-key \\\n    {} --verbose",
      // A JSON text inside a quoted value, its fields on lines of their own.
      "APP_SECRETS='{\n  \"billing\": \"{}\",\n  \"search\": \"{}\"\n}'",
      // A quoted value whose last line ends in "=" or ":" right before its closing quote.
      "SIGNING_SECRET=\"\n{}\nq8Zr2M{}==\" next",
      "token: '{}\n  {}:'",
      "password=\"{}\n{}=\"",
  };
  for (std::string& key : private_key_shapes()) shapes.push_back(std::move(key));
  return shapes;
}

// The shape with its "{}" filled by its secrets (tags 'a', 'b', ... in order).
inline std::string fill_shape(std::string_view shape, size_t i) {
  std::string line;
  char tag = 'a';
  for (size_t from = 0;;) {
    size_t at = shape.find("{}", from);
    line += shape.substr(from, at - from);
    if (at == std::string_view::npos) return line;
    line += shape_secret(i, tag++);
    from = at + 2;
  }
}

// Any 8 bytes of a secret of any shape that `text` shows, or "".
inline std::string shown_secret(std::string_view text) {
  constexpr size_t kPart = 8;
  static const std::unordered_set<uint64_t> parts = [] {
    std::unordered_set<uint64_t> parts;
    for (size_t i = 0; i < secret_shapes().size(); ++i) {
      for (char tag = 'a'; tag <= 'e'; ++tag) {
        const std::string secret = shape_secret(i, tag);
        for (size_t at = 0; at + kPart <= secret.size(); ++at) {
          uint64_t part;
          std::memcpy(&part, secret.data() + at, kPart);
          parts.insert(part);
        }
      }
    }
    return parts;
  }();
  for (size_t at = 0; at + kPart <= text.size(); ++at) {
    uint64_t part;
    std::memcpy(&part, text.data() + at, kPart);
    if (parts.contains(part)) return std::string(text.substr(at, kPart));
  }
  return "";
}

}  // namespace zv::test
