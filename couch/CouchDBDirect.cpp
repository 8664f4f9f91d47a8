// Operations that talk to the HTTP client directly: attachments, files from
// URLs, COPY and the changes feed. They neither use nor clear the pending
// query parameters.
#include <png.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

#include "common/JsonReader.h"
#include "couch/CouchDBIndy.h"
#include "couch/CouchErrors.h"
#include "couch/UrlEncoding.h"

namespace vel {

namespace {

// Reads the whole file into memory; binary mode keeps line-end bytes unchanged. An empty file
// gives an empty string, not an error.
std::string ReadFileBytes(const std::string& filePath) {
  std::ifstream in(filePath, std::ios::binary);
  if (!in) throw EGeneralError("Cannot open file " + filePath);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& filePath, const std::string& bytes) {
  std::ofstream out(filePath, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Tested after close, because buffered bytes may reach the disk only then. A failed open is also
  // caught here, as the stream stays in its failed state.
  if (!out) throw EGeneralError("Cannot write file " + filePath);
}

// Decodes the bytes as a PNG image and writes the image to filePath.
void SavePng(const std::string& bytes, const std::string& filePath) {
  // libpng's simplified interface requires a zeroed structure with the version set before the
  // first call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    throw EGeneralError(std::string("Not a PNG image: ") + image.message);
  // Set between the two read calls: the first fills in the size and the file's own format, and
  // this one makes the second convert to RGBA. PNG_IMAGE_SIZE depends on it, at 4 bytes a pixel:
  // 100 by 50 pixels need 20000 bytes.
  image.format = PNG_FORMAT_RGBA;
  std::unique_ptr<png_byte[]> pixels(new png_byte[PNG_IMAGE_SIZE(image)]);
  if (!png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr))
    throw EGeneralError(std::string("Bad PNG image: ") + image.message);
  if (!png_image_write_to_file(&image, filePath.c_str(), 0, pixels.get(), 0, nullptr))
    throw EGeneralError(std::string("Cannot write PNG image: ") + image.message);
}

// The changes answer; {} when the server sent nothing.
TJson ParseChanges(const std::string& body) {
  if (body.empty()) return TJson::object();
  try {
    return ReadJson(body);
  } catch (const std::exception& e) {
    throw EGeneralError(std::string("Unknown data error: ") + e.what());
  }
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// The media type of an attachment by its name's extension; a type that is
// not known is sent as bytes.
std::string AttachmentMediaType(const std::string& name) {
  // The last dot counts and case does not: "scan.old.JPG" gives "jpg" and so image/jpeg. A name
  // without a dot has an empty extension and falls through to the byte type.
  const size_t dot = name.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  // The cast to unsigned char matters for UTF-8 names, since std::tolower is undefined for
  // negative values other than EOF.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "png") return "image/png";
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  return "application/octet-stream";
}

}  // namespace

// The server makes the copy itself, so the document's body never travels here. Any failure, a
// conflict with an existing destination included, comes back as false without a reason.
bool TCouchDBIndy::CopyDocument(const std::string& dbName, const std::string& sourceId,
                                const std::string& destinationId) {
  try {
    // A line break in a header value would smuggle in headers of its own.
    if (HasLineBreak(destinationId)) return false;
    if (dbName.empty() || IsBlankId(sourceId) || IsBlankId(destinationId)) return false;
    THttpRequest request;
    request.method = "COPY";
    request.url = rootURL + dbName + "/" + EncodeComponent(sourceId);
    request.headers = {"Accept: application/json", "Destination: " + destinationId};
    THttpResponse response = DirectRequest(request);
    TCustomIndy::CheckStatus(response);
    const TJson answer = ReadJson(response.body);
    return answer.is_object() && answer.value("ok", false);
  } catch (const std::exception&) {
    return false;
  }
}

// docRev is the revision the attachment is added to. Adding it makes a new revision, which is
// returned and which the next save of the document has to use.
std::string TCouchDBIndy::SaveAttachment(const std::string& dbName, const std::string& docId,
                                         const std::string& docRev, const std::string& filePath,
                                         const std::string& attachmentName) {
  try {
    RequireDocumentPath(dbName, docId);
    THttpRequest request;
    request.method = "PUT";
    request.url = rootURL + dbName + "/" + EncodeComponent(docId) + "/" + EncodeComponent(attachmentName) +
                  "?rev=" + EncodeComponent(docRev, true);
    request.contentType = AttachmentMediaType(attachmentName);
    request.body = ReadFileBytes(filePath);
    request.hasBody = true;
    THttpResponse response = DirectRequest(request);
    TCustomIndy::CheckStatus(response);
    return ReadJson(response.body).value("rev", std::string());
  } catch (const std::exception& e) {
    // An unreadable file and a refused request both end here, so a more specific exception type
    // does not reach the caller, just its text.
    throw EGeneralError(std::string("Cannot save attachment: ") + e.what());
  }
}

// Here attachmentName is the local path the download is written to; nothing is stored in the
// database. The url is complete, not relative to rootURL.
bool TCouchDBIndy::SaveAttachmentFromHTTP(const std::string& url, const std::string& attachmentName) {
  try {
    THttpRequest request;
    request.url = url;
    // Replaces spaces alone, so escapes already in the URL are not escaped twice: "a b%20c"
    // becomes "a%20b%20c".
    for (size_t p = request.url.find(' '); p != std::string::npos; p = request.url.find(' ', p))
      request.url.replace(p, 1, "%20");
    request.contentType = "image/png";
    // The database account is for the database server only.
    request.sendCredentials = IsUnderRoot(request.url, rootURL);
    THttpResponse response = DirectRequest(request);
    TCustomIndy::CheckStatus(response);
    WriteFileBytes(attachmentName, response.body);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The url is relative to rootURL. Failures throw, unlike in GetPng, which turns them into false.
std::string TCouchDBIndy::GetXml(const std::string& url) {
  THttpRequest request;
  request.url = EncodeWholeUrl(rootURL + url);
  request.contentType = "text/xml";
  THttpResponse response = DirectRequest(request);
  TCustomIndy::CheckStatus(response);
  return std::move(response.body);
}

bool TCouchDBIndy::GetPng(const std::string& url, const std::string& filePath) {
  try {
    THttpRequest request;
    request.url = EncodeWholeUrl(rootURL + url);
    request.contentType = "image/png";
    THttpResponse response = DirectRequest(request);
    TCustomIndy::CheckStatus(response);
    // The image is decoded completely before filePath is opened, so an answer that is no PNG
    // leaves an existing file as it was.
    SavePng(response.body, filePath);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// With longpoll the server holds the request until something changes after seq; the timeout limits
// that wait to 3000 ms.
TJson TCouchDBIndy::WatchChangesFeed(const std::string& dbName, const std::string& seq) {
  THttpRequest request;
  request.url = rootURL + dbName + "/_changes?feed=longpoll&since=" + EncodeComponent(seq, true);
  request.timeoutMs = 3000;
  THttpResponse response = DirectRequest(request);
  TCustomIndy::CheckStatus(response);
  return ParseChanges(response.body);
}

// The body is parsed as one JSON value, so feed has to be a kind that answers with one, such as
// "normal" or "longpoll".
TJson TCouchDBIndy::WatchChangesFeedExtended(const std::string& dbName, const std::string& seq,
                                             const std::string& feed, const std::string& filter, bool includeDocs,
                                             int timeout) {
  THttpRequest request;
  request.url = rootURL + dbName + "/_changes?feed=" + EncodeComponent(feed, true) +
                "&since=" + EncodeComponent(seq, true) + "&include_docs=" + (includeDocs ? "true" : "false");
  // An empty filter is left out altogether, since an empty filter parameter would still ask the
  // server to apply one.
  if (!filter.empty()) request.url += "&filter=" + EncodeComponent(filter, true);
  request.timeoutMs = timeout;
  THttpResponse response = DirectRequest(request);
  TCustomIndy::CheckStatus(response);
  return ParseChanges(response.body);
}

}  // namespace vel
