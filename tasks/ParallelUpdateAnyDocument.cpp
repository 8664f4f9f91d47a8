/*
 * Runs a read, change and save cycle on one CouchDB document. Start checks the parameters and
 * splits the field list once; each round then reads the document, lets ApplyFields write into it
 * and saves it. A save that meets a conflict starts the next round from the read, so the fields
 * are laid over the newer content and not over a stale copy.
 */
#include "tasks/ParallelUpdateAnyDocument.h"

#include <cctype>

#include "couch/CouchErrors.h"

namespace vel {

namespace {

// A document read, changed and saved again loses against a concurrent save
// of the same document; it is read and changed again this many times in all.
constexpr int kSaveTries = 3;

// Well-formed text of the wrong kind is refused too: a bare 5 passes in neither mode.
TJson ParseJsonOfKind(const std::string& name, const std::string& text, bool wantArray) {
  TJson value = TJson::parse(text);
  if (wantArray ? !value.is_array() : !value.is_object())
    throw EGeneralError("The value of \"" + name + "\" is not a JSON " + (wantArray ? "array" : "object"));
  return value;
}

}  // namespace

// Order and duplicates are kept: "a| b||a" gives a, b, a.
std::vector<std::string> TParallelUpdateAnyDocument::SplitFieldNames(const std::string& fields) {
  std::vector<std::string> names;
  std::string current;
  for (const char c : fields) {
    if (c == '|' || std::isspace(static_cast<unsigned char>(c))) {
      if (!current.empty()) names.push_back(std::move(current));
      // A moved-from string has no guaranteed content, so it is emptied before the next name
      // begins.
      current.clear();
    } else {
      current += c;
    }
  }
  // The last name has no separator after it and would be lost without this.
  if (!current.empty()) names.push_back(std::move(current));
  return names;
}

// A listed field for which no parameter exists keeps the value it has in doc.
void TParallelUpdateAnyDocument::ApplyFields(TJson& doc, const std::vector<std::string>& names,
                                             const TTaskParameters& params) {
  const bool jsonTexts = params.Exists("IsJSONString") && params["IsJSONString"].AsBoolean();
  const bool jsonArrays = params["JSONField"].AsString() == "array";
  for (const std::string& name : names) {
    // Each rule that holds is applied in turn; a later one overrides.
    if (params.Exists(name)) {
      const TTaskValue& value = params[name];
      switch (value.Kind()) {
        case TTaskValueKind::Integer:
          doc[name] = value.AsInt64();
          break;
        case TTaskValueKind::Boolean:
          doc[name] = value.AsBoolean();
          break;
        case TTaskValueKind::Text: {
          const std::string text = value.AsString();
          if (text.empty())
            doc.erase(name);
          else if (jsonTexts)
            doc[name] = ParseJsonOfKind(name, text, false);
          else
            doc[name] = text;
          break;
        }
        case TTaskValueKind::Real:
          doc[name] = value.AsDouble();
          break;
        case TTaskValueKind::Empty:
          break;
      }
      // Replaces what the switch has just stored: the text [1,2] is first set as a string, then as
      // an array of two numbers.
      if (jsonArrays) doc[name] = ParseJsonOfKind(name, value.AsString(), true);
    }
    // Needs no parameter of the plain name: for the field "inks", "array_inks" alone is enough,
    // and it wins when both exist.
    const std::string arrayName = "array_" + name;
    if (params.Exists(arrayName)) doc[name] = ParseJsonOfKind(arrayName, params[arrayName].AsString(), true);
  }
}

void TParallelUpdateAnyDocument::Start() {
  const TTaskParameters& params = Parameters();
  if (params.Exists("CouchAddress")) FCouch->SetNewCredentials(params["CouchAddress"].AsString(), "none", "none");
  if (!params.Exists("DatabaseName") || !params.Exists("Fields") || !params.Exists("DocumentName")) {
    SetError("parameters-invalid");
    return;
  }
  const std::string dbName = params["DatabaseName"].AsString();
  const std::string docId = params["DocumentName"].AsString();
  // An empty name would address the database itself, not a document.
  if (dbName.empty() || docId.empty()) {
    SetError("parameters-invalid");
    return;
  }
  const std::vector<std::string> names = SplitFieldNames(params["Fields"].AsString());

  TJson doc;
  // Conflicts on attempts 1 and 2 go round again; the third is rethrown and ends the loop.
  for (int attempt = 1;; ++attempt) {
    try {
      doc = FCouch->GetDocument(dbName, docId);
    } catch (const ECouchError_NotFound&) {
      // Without a "_rev" the save creates the document. If another client creates it first, the
      // conflict leads to a fresh read.
      doc = TJson{{"_id", docId}};
    }
    ApplyFields(doc, names, params);
    try {
      // The new revision goes into doc so that the reported text matches what is stored.
      doc["_rev"] = FCouch->SaveDocumentRev(dbName, doc);
      break;
    } catch (const ECouchError_Conflict&) {
      // Saved by someone else since it was read: apply the fields to that.
      if (attempt >= kSaveTries) throw;
    }
  }
  // A cancelled task has still saved; only the answer is held back.
  if (!IsCancelled()) ReportString(WriteJson(doc));
}

}  // namespace vel
