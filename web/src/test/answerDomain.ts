// The domain of a 2xx answer to a write or a sign-in, as one table for every helper that judges
// one: what says it failed (false and true written in any type and case, a status of failure said
// any way, an error that is true or holds words, nested or beside a result), what says it
// succeeded or says nothing against it (an explicit success beside any error, a word that says
// there is no error), bodies that cannot be read as the service's answer at all, and ways of
// sending JSON that still read as it.

/** The service's words a refusal is told in; null where it gave none (the page's own words then). */
export type Words = string | null;

const PY_DICT = "Error code: 401 - {'error': {'message': 'Incorrect API key provided', 'type': 'invalid_request_error', 'param': None, 'code': 'invalid_api_key'}}";

/** 2xx answers that say the request failed, and the words it is told in. */
export const SAID_FAILED: [string, unknown, Words][] = [
  ["ok false written as a string", { ok: "false", message: "disk full" }, "disk full"],
  ["ok False in capitals", { ok: "False", message: "name taken" }, "name taken"],
  ["ok FALSE with blanks", { ok: " FALSE " }, null],
  ["ok false as a number", { ok: 0, detail: "quota reached" }, "quota reached"],
  ["ok false as a numeral", { ok: "0", message: "locked" }, "locked"],
  ["ok no", { ok: "no", message: "locked" }, "locked"],
  ["success false written as a string", { success: "false", message: "workspace not found" }, "workspace not found"],
  ["success False", { success: "False", msg: "quota reached" }, "quota reached"],
  ["success false with its words in msg", { success: false, msg: "quota reached" }, "quota reached"],
  ["an error true with a message", { error: true, message: "workspace not found" }, "workspace not found"],
  ["an error true with a detail", { error: true, detail: "disk full" }, "disk full"],
  ["an error true written as a string", { error: "true", message: "workspace not found" }, "workspace not found"],
  ["an error True with a msg", { error: "True", msg: "locked by w2" }, "locked by w2"],
  ["an error 1 with a message", { error: 1, message: "locked by w2" }, "locked by w2"],
  ["an error true alone", { error: true }, null],
  ["an error true whose message says None", { error: true, message: "None" }, null],
  ["an error true with a message of blanks", { error: true, message: "   " }, null],
  ["an error true with an empty message", { error: true, message: "" }, null],
  ["an error object with a message", { error: { message: "workspace not found", code: 404 } }, "workspace not found"],
  ["an error object nested twice", { error: { detail: { message: "disk full" } } }, "disk full"],
  ["an error list", { error: ["name taken", "too long"] }, "name taken; too long"],
  ["an error in words beside a result", { result: "saved", error: "disk full" }, "disk full"],
  ["an error of a status's phrase alone", { error: "Internal Server Error" }, null],
  ["an error that is a Python dict after a prefix", { error: PY_DICT }, "Incorrect API key provided"],
  ["an error that is a Python dict whole", { ok: false, detail: "{'detail': 'quota reached', 'code': None}" }, "quota reached"],
  ["an error that is a Python dict cut short", { error: "Error code: 401 - {'error': {'message': 'Incorrect API k" }, null],
  ["an error that is markup after a prefix", { error: "upstream said: <html><body><h1>502 Bad Gateway</h1></body></html>" }, null],
  ["an error that is a page with its doctype after a prefix", { ok: false, error: "proxy: <!DOCTYPE html><html><title>Sign in</title></html>" }, null],
  ["ok false whose error says None beside a message", { ok: false, error: "None", message: "disk full" }, "disk full"],
  ["ok false whose error says null", { ok: false, error: "null" }, null],
  ["ok false whose message says False", { ok: false, message: "False" }, null],
  ["a status of error beside an error that says None", { status: "error", error: "None" }, null],
  ["a status Failed", { status: "Failed", detail: "no route" }, "no route"],
  ["a status of error with blanks", { status: " error ", message: "no route" }, "no route"],
  ["a status FAIL", { status: "FAIL", message: "no route" }, "no route"],
  ["a status failure", { status: "failure", error: "no route" }, "no route"],
  ["a status of an error number", { status: 500, message: "no route" }, "no route"],
  ["a status of an error numeral", { status: "502", message: "upstream down" }, "upstream down"],
  ["a status not found", { status: 404, detail: "workspace not found" }, "workspace not found"],
  ["success FALSE with blanks", { success: "FALSE " }, null],
  ["ok null beside an error in words", { ok: null, error: "disk full" }, "disk full"],
  ["a status ERROR alone", { status: "ERROR" }, null],
  ["a status of an error numeral alone", { status: "500" }, null],
  ["an error object with a code of an error status alone", { error: { code: 401 } }, null],
  ["an error object with a code in words alone", { error: { code: "E_AUTH", param: null } }, null],
  ["an error object with its type alone", { error: { type: "invalid_request_error" } }, null],
  ["an error object whose words are nested in a list", { error: { details: [{ reason: "RATE_LIMITED" }] } }, null],
  ["an error of an error status's number", { error: 500 }, null],
  ["an error of an error status's numeral", { error: " 503 " }, null],
  ["a wrapped result with ok false", { result: { ok: false } }, null],
  ["a wrapped result with ok false and its words", { result: { ok: "false", message: "disk full" } }, "disk full"],
  ["wrapped data with success false and its words", { data: { success: 0, error: "quota reached" }, request_id: "r1" }, "quota reached"],
  ["a wrapped result with ok false, the words beside it", { result: { ok: false }, message: "disk full" }, "disk full"],
];

/**
 * 2xx answers that say the request failed by being nothing but a report of errors (beside a
 * result or a check's findings, a list of errors is what the caller reads), and their words.
 */
export const REPORTED_FAILED: [string, unknown, Words][] = [
  ["a list of errors alone", { errors: ["name taken"] }, "name taken"],
  ["a list of error records alone", { errors: [{ message: "name taken" }, { message: "too long" }] }, "name taken; too long"],
  ["errors in words beside a code", { errors: "name taken", code: 409 }, "name taken"],
  ["a validation's list of problems alone", { detail: [{ loc: ["body", "name"], msg: "field required", type: "missing" }] }, "field required"],
];

/** 2xx answers that are no record and say the request failed (told in the page's own words). */
export const SAID_FAILED_ALONE: [string, unknown][] = [
  ["false", false],
  ["a word of failure", "error"],
  ["a word of failure in capitals", "FAILED"],
  ["false written as a string", "False"],
];

/** 2xx answers that say nothing against the request: a caller takes them as they are. */
export const NOT_REFUSED: [string, unknown][] = [
  ["a result beside an error that says None", { result: "saved", error: "None" }],
  ["an error that says none", { result: "saved", error: "none" }],
  ["an error that says NULL", { result: "saved", error: "NULL" }],
  ["an error that says null with blanks", { result: "saved", error: " null " }],
  ["an error that says nil", { result: "saved", error: "nil" }],
  ["an error that says undefined", { result: "saved", error: "undefined" }],
  ["an error that says N/A", { result: "saved", error: "N/A" }],
  ["an error that says no error", { result: "saved", error: "no error" }],
  ["an error that says No errors", { result: "saved", error: "No errors." }],
  ["an error that says 无", { result: "saved", error: "无" }],
  ["an error that says 没有错误", { result: "saved", error: "没有错误。" }],
  ["an empty error", { error: "" }],
  ["an error of blanks", { error: "   " }],
  ["an error false", { error: false }],
  ["an error false written as a string", { error: "false" }],
  ["an error False", { error: "False" }],
  ["an error no", { error: "no" }],
  ["an error 0", { error: 0 }],
  ["an error null", { error: null }],
  ["an empty error object", { error: {} }],
  ["an empty error list", { error: [] }],
  ["an error object whose message says None", { error: { message: "None" } }],
  ["an error object with a code alone", { error: { code: 0 } }],
  ["ok true beside an error in words", { ok: true, error: "disk full" }],
  ["ok true written as a string beside an error", { ok: "true", error: "1 warning: cache was cold" }],
  ["ok True beside an error true", { ok: "True", error: true }],
  ["ok true beside success false", { ok: true, success: false }],
  ["success 1 beside an error", { success: 1, error: "cache was cold" }],
  ["success yes beside an error", { success: "yes", error: "cache was cold" }],
  ["ok true as a numeral beside an error", { ok: "1", error: "cache was cold" }],
  ["a status Succeeded beside an error", { status: "Succeeded", error: "cache was cold" }],
  ["a status of a success number", { status: 200, error: "cache was cold" }],
  ["a status of a success numeral", { status: "201" }],
  ["a state of its own", { status: "conflict" }],
  ["nothing", {}],
  ["a list", ["x"]],
  ["an empty list", []],
  ["null", null],
  ["true", true],
  ["a word of success", "ok"],
  ["a number", 3],
  ["data null beside an error that says None", { data: null, error: "None" }],
  ["an error of an ordinary number", { error: 42 }],
  ["a count of errors beside the figures", { deleted: 1, kept: 5, errors: 1 }],
  ["a count of errors like a status's code", { merged: 0, errors: 404 }],
  ["a check's findings beside its warnings", { errors: ["the title is missing"], warnings: [] }],
  ["an empty list of errors", { errors: [] }],
  ["a detail in words beside a result", { saved: true, detail: [{ msg: "renamed to main-2" }] }],
  ["a wrapped result that says ok", { result: { ok: true } }],
  ["a wrapped result whose failure the answer's success outweighs", { ok: true, result: { ok: false } }],
  ["wrapped data whose state is error", { data: { id: "j1", status: "error" } }],
  ["wrapped data with its own error in words", { data: { id: "s1", error: "last run failed" } }],
  ["a record named result that is no outcome", { result: "saved" }],
];

/** A JSON answer cut at every point of its text. */
const FULL = '{"ok": true, "saved": {"name": "main", "tags": ["a", "b"]}, "message": "saved"}';
const CUTS = Array.from({ length: FULL.length - 1 }, (_, at) => FULL.slice(0, at + 1));

/** 2xx bodies that cannot be read as the service's answer, with the type they are sent as (and their status, 200 unless named). */
export const UNREADABLE: [string, string, string | null, number?][] = [
  ["a proxy's sign-in page with its doctype", '<!DOCTYPE html>\n<html><head><title>Sign in</title></head><body><form method="post"></form></body></html>', "text/html"],
  ["a page without a doctype", "<html><body>Welcome to the portal</body></html>", "text/html; charset=utf-8"],
  ["a page after blank lines", "\n\n  <html><body>portal</body></html>", "text/html"],
  ["a page sent as JSON", "<!doctype html><html></html>", "application/json"],
  ["a page sent without a type", "<html></html>", null],
  ["an empty body", "", "application/json"],
  ["an empty body without a type", "", null],
  ["a body of blanks", "  \n", "application/json"],
  ["a plain text", "OK", "text/plain"],
  ["a page in capitals", "<HTML><HEAD><TITLE>Sign in</TITLE></HEAD><BODY></BODY></HTML>", "text/html"],
  ["a piece of a page", "<div class=\"login\">Sign in</div>", "text/html"],
  ["a page after a byte-order mark", "\uFEFF<html><body>portal</body></html>", "text/html"],
  ["XML", '<?xml version="1.0"?><result><ok>true</ok></result>', "application/xml"],
  ["an empty body of a creation", "", null, 201],
  ["an empty body of a request accepted", "", "application/json", 202],
  ...CUTS.map((cut): [string, string, string] => [`JSON cut after ${cut.length} characters`, cut, "application/json"]),
];

/** Ways a JSON answer is sent that still read as the JSON it is: each turns a JSON text into a body and its type. */
export const SENT_OTHERWISE: [string, (json: string) => string, string | null][] = [
  ["after a byte-order mark", (json) => `\uFEFF${json}`, "application/json"],
  ["typed as a page", (json) => json, "text/html; charset=utf-8"],
  ["typed as plain text", (json) => json, "text/plain"],
  ["without a type", (json) => json, null],
  ["after blank lines", (json) => `\n\n  ${json}`, "application/json"],
];
