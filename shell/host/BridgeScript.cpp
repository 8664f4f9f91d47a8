#include "shell/host/BridgeScript.h"

#include <stdexcept>

#include "shell/host/ScriptText.h"

namespace vel {

namespace {

// How the wrappers reach the server. A synchronous request is aborted by the
// browser after 10 s (TimeoutError); a call that takes longer, or that the
// server holds back, is asked for again by its call id until its answer
// comes. Any other failure (the server is gone) or a refusal returns
// undefined. Reals that are not finite travel as text.
constexpr const char* kRuntime = R"JS(
  var port = %PORT%, token = %TOKEN%;
  var page = Math.random().toString(36).slice(2) + Date.now().toString(36), next = 0;
  function send(path, id, body) {
    var x = new XMLHttpRequest(), started = Date.now();
    x.open("POST", "http://127.0.0.1:" + port + path, false);
    x.setRequestHeader("Content-Type", "text/plain;charset=UTF-8");
    x.setRequestHeader("X-Bridge-Token", token);
    x.setRequestHeader("X-Bridge-Call", id);
    try {
      x.send(body);
    } catch (e) {
      if (e && e.name === "TimeoutError" || Date.now() - started > 9000) return null;
      return {};
    }
    if (x.status !== 200) return {};
    try {
      return JSON.parse(x.responseText);
    } catch (e2) {
      return {};
    }
  }
  function __velCall(name, args, real) {
    var id = page + "-" + (++next);
    var a = send("/call/" + encodeURIComponent(name), id, JSON.stringify(args));
    while (a === null || a.pending === true) a = send("/wait/" + id, id, "");
    var r = a.r;
    if (real && typeof r === "string") r = Number(r);
    return r;
  }
  function __velText(v) { return v === undefined ? "" : String(v); }
  function __velInteger(v) { return v | 0; }
  function __velReal(v) {
    if (v === undefined) return 0;
    v = Number(v);
    return isFinite(v) ? v : String(v);
  }
  function __velBoolean(v) { return !!v; }
)JS";

void ReplaceOnce(std::string& text, const std::string& what, const std::string& with) {
  text.replace(text.find(what), what.size(), with);
}

// The converter of an argument kind. The runtime's names cannot be taken
// by a wrapper's parameters, which are free text.
const char* Converter(char kind) {
  switch (kind) {
    case 's':
    case 'o':  // a JSON object travels as its text
      return "__velText";
    case 'i':
      return "__velInteger";
    case 'd':
      return "__velReal";
    case 'b':
      return "__velBoolean";
  }
  throw std::logic_error(std::string("unknown argument kind ") + kind);
}

}  // namespace

std::string BridgeScript(std::span<const TNativeRow> table, int port, const std::string& token) {
  std::string runtime = kRuntime;
  ReplaceOnce(runtime, "%PORT%", std::to_string(port));
  ReplaceOnce(runtime, "%TOKEN%", JsStringLiteral(token));

  std::string script = "var host; if (!host) host = {};\n(function() {";
  script += runtime;
  for (const auto& row : table) {
    std::string args;
    for (size_t k = 0; k < row.args.size(); ++k) {
      if (k) args += ", ";
      args += Converter(row.args[k]);
      args += "(arguments[" + std::to_string(k) + "])";
    }
    const std::string name(row.name);
    script += "  host." + name + " = function(" + std::string(row.params) + ") {\n";
    script += "    return __velCall(" + JsStringLiteral(name) + ", [" + args + "]" +
              (row.result == TResultKind::Real ? ", true" : "") + ");\n";
    script += "  };\n";
  }
  script += "})();\n";
  return script;
}

}  // namespace vel
