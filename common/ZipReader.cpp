/*
 * Opens a zip archive through libzip and checks its whole listing in the constructor, which throws
 * at the first entry it refuses. Links and other special entries stay in the list but are not
 * plain, and Find passes over them. Read hands the content to a sink in pieces and counts the real
 * bytes, both against the entry's recorded size and against a total that runs on over the reader's
 * calls.
 */
#include "common/ZipReader.h"

#include <cstring>
#include <set>
#include <sys/stat.h>
#include <zip.h>

#include "common/Str.h"

namespace vel {

namespace {

struct EntryCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::string Capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// The entry's kind from its external attributes: plain is false when it is
// neither a regular file nor a folder (link, device, pipe, socket).
void ReadKind(zip_t* za, TZipEntry& entry) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  // Without attributes the entry keeps what its name and the defaults of TZipEntry say.
  if (zip_file_get_external_attributes(za, entry.index, 0, &opsys, &attributes) != 0) return;
  if (opsys == ZIP_OPSYS_UNIX) {
    // The upper 16 bits hold the Unix mode: 0xA1FF0000 gives 0120777, a symbolic link, so plain
    // becomes false. A type of 0 means none was recorded and counts as a regular file.
    const mode_t unixMode = attributes >> 16;
    const mode_t type = unixMode & S_IFMT;
    if (type == S_IFDIR) entry.folder = true;
    else if (type != 0 && type != S_IFREG) entry.plain = false;
    // Any execute bit gives 0755; the other recorded permission bits are not taken over.
    if (unixMode & 0111) entry.mode = 0755;
  } else if (attributes & 0x10) {  // MS-DOS directory attribute
    entry.folder = true;
  }
}

}  // namespace

void TZipReader::TCloser::operator()(zip_t* za) const { zip_discard(za); }

TZipReader::TZipReader(const std::string& path, const TZipLimits& limits, const std::string& noun)
    : limits_(limits), noun_(noun) {
  int error = 0;
  za_.reset(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!za_) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, error);
    // Copied into a string because zip_error_fini releases the text behind the pointer.
    const std::string text = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw EZipNotOpened("Cannot open the " + noun_ + " " + path + ": " + text);
  }
  CheckEntries();
}

TZipReader::~TZipReader() = default;

// Always throws, so code after a call can rely on the condition just tested; Read uses its handle
// without a further null check.
void TZipReader::Refuse(const std::string& name, const std::string& reason) const {
  throw EGeneralError(Capitalised(noun_) + " entry " + name + " refused: " + reason);
}

void TZipReader::TooLarge() const {
  throw EGeneralError("The " + noun_ + " unpacks to more than the allowed size");
}

void TZipReader::CheckEntries() {
  zip_t* za = za_.get();
  const zip_int64_t count = zip_get_num_entries(za, 0);
  if (count < 0 || static_cast<std::uint64_t>(count) > limits_.maxEntries)
    throw EGeneralError("The " + noun_ + " holds too many entries");
  std::set<std::string> names;
  std::uint64_t total = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      throw EGeneralError("The " + noun_ + " cannot be read: " + std::string(zip_strerror(za)));
    // A name with an embedded zero byte would be cut short here; compare lengths.
    const char* raw = zip_get_name(za, i, ZIP_FL_ENC_RAW);
    std::string name = st.name;
    if (raw && std::strlen(raw) != name.size()) Refuse(name, "unreadable name");
    if (name.empty()) Refuse(name, "empty name");

    TZipEntry entry;
    entry.index = i;
    entry.storedName = name;
    entry.folder = name.back() == '/';
    entry.size = st.size;
    ReadKind(za, entry);
    // Cut before the duplicate test, so a file "docs" and a folder "docs/" collide. A name that is
    // just "/" stays whole.
    if (entry.folder && name.size() > 1 && name.back() == '/') name.pop_back();
    entry.name = name;
    if (!names.insert(name).second) Refuse(name, "listed twice");
    // These entries skip the size checks below and add nothing to total; they count towards
    // maxEntries alone.
    if (entry.folder || !entry.plain) {
      entries_.push_back(entry);
      continue;
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
      Refuse(name, "encrypted");
    if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE)) Refuse(name, "unknown size");
    if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0))
      Refuse(name, "unsupported compression");
    // Multiplying instead of dividing copes with a comp_size of 0. With a maxRatio of 100, 5000
    // packed bytes may declare up to 500000; entries up to ratioFloor are exempt.
    if (st.size > limits_.ratioFloor &&
        static_cast<double>(st.size) > limits_.maxRatio * static_cast<double>(st.comp_size))
      Refuse(name, "compression ratio too high");
    total += st.size;
    if (total > limits_.maxTotalBytes) TooLarge();
    entries_.push_back(entry);
  }
}

// The pointer leads into entries_ and is good no longer than the reader itself.
const TZipEntry* TZipReader::Find(const std::string& name) const {
  for (const auto& entry : entries_)
    if (!entry.folder && entry.plain && entry.name == name) return &entry;
  return nullptr;
}

void TZipReader::Read(const TZipEntry& entry, const std::function<void(const char*, std::size_t)>& sink) {
  std::unique_ptr<zip_file_t, EntryCloser> in(zip_fopen_index(za_.get(), entry.index, 0));
  if (!in) Refuse(entry.name, zip_strerror(za_.get()));
  std::uint64_t read = 0;
  char buffer[64 * 1024];
  for (;;) {
    const zip_int64_t n = zip_fread(in.get(), buffer, sizeof buffer);
    if (n < 0) Refuse(entry.name, zip_file_strerror(in.get()));
    if (n == 0) break;
    // The recorded sizes are not trusted: the bytes themselves are counted.
    read += static_cast<std::uint64_t>(n);
    // Not reset between calls, so reading the same entry twice counts twice.
    unpacked_ += static_cast<std::uint64_t>(n);
    // Both limits are tested before the sink gets the piece, so it receives no byte beyond the
    // recorded size. After an exception it may already hold the beginning, which the caller has to
    // discard.
    if (read > entry.size) Refuse(entry.name, "larger than recorded");
    if (unpacked_ > limits_.maxTotalBytes) TooLarge();
    sink(buffer, static_cast<std::size_t>(n));
  }
  if (read != entry.size) Refuse(entry.name, "shorter than recorded");
}

std::string TZipReader::ReadAll(const TZipEntry& entry) {
  std::string bytes;
  // For a plain file the recorded size was already held against maxTotalBytes in CheckEntries,
  // which bounds this reservation.
  bytes.reserve(static_cast<std::size_t>(entry.size));
  Read(entry, [&bytes](const char* data, std::size_t size) { bytes.append(data, size); });
  return bytes;
}

}  // namespace vel
