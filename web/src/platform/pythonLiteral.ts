// A Python value as its repr prints it: what a backend written in Python puts into an error text
// when it quotes another service's answer ("Error code: 401 - {'error': {'message': …}}"). Read
// only to find the words in it: dicts, lists, tuples, texts, numbers, None, True and False.

/** The value `text` writes whole, or undefined when it is no such value (cut short, or more after it). */
export function readPythonLiteral(text: string): unknown {
  const reader = new Reader(text);
  try {
    const value = reader.value(0);
    reader.blanks();
    return reader.done() ? value : undefined;
  } catch {
    return undefined;
  }
}

const MOST_DEPTH = 32;
const CONSTANTS: Record<string, unknown> = { None: null, True: true, False: false };
const ESCAPES: Record<string, string> = { n: "\n", t: "\t", r: "\r", "\\": "\\", "'": "'", '"': '"', "0": "\0" };

class Reader {
  private at = 0;
  constructor(private readonly text: string) {}

  done(): boolean {
    return this.at === this.text.length;
  }

  blanks(): void {
    while (/\s/.test(this.text[this.at] ?? "")) this.at += 1;
  }

  private take(char: string): boolean {
    this.blanks();
    if (this.text[this.at] !== char) return false;
    this.at += 1;
    return true;
  }

  private expect(char: string): void {
    if (!this.take(char)) throw new Error(`expected ${char}`);
  }

  value(depth: number): unknown {
    if (depth > MOST_DEPTH) throw new Error("too deep");
    this.blanks();
    const char = this.text[this.at];
    if (char === "{") return this.dict(depth);
    if (char === "[") return this.items("[", "]", depth);
    if (char === "(") return this.items("(", ")", depth);
    if (char === "'" || char === '"') return this.quoted();
    const word = /^(?:None|True|False|-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?)/.exec(this.text.slice(this.at))?.[0];
    if (!word) throw new Error("no value");
    this.at += word.length;
    return word in CONSTANTS ? CONSTANTS[word] : Number(word);
  }

  private dict(depth: number): Record<string, unknown> {
    this.expect("{");
    const record: Record<string, unknown> = {};
    while (!this.take("}")) {
      const key = this.value(depth + 1);
      this.expect(":");
      record[String(key)] = this.value(depth + 1);
      if (!this.take(",")) {
        this.expect("}");
        break;
      }
    }
    return record;
  }

  private items(open: string, close: string, depth: number): unknown[] {
    this.expect(open);
    const list: unknown[] = [];
    while (!this.take(close)) {
      list.push(this.value(depth + 1));
      if (!this.take(",")) {
        this.expect(close);
        break;
      }
    }
    return list;
  }

  private quoted(): string {
    const quote = this.text[this.at];
    let out = "";
    for (this.at += 1; this.at < this.text.length; this.at += 1) {
      const char = this.text[this.at];
      if (char === quote) {
        this.at += 1;
        return out;
      }
      if (char === "\\") {
        this.at += 1;
        const escaped = this.text[this.at] ?? "";
        out += ESCAPES[escaped] ?? `\\${escaped}`;
      } else out += char;
    }
    throw new Error("text left open");
  }
}
