/*
 * Serves a guest's folder scan from a listing stored in the open folder's FileObject. The first
 * query on a handle, or one that asks for a restart, reads the whole folder through MakeListing,
 * which filters it by the mask; later queries only step next_listing_index through the stored
 * result. Host names are sorted by their UTF-16 units, while image entries keep the order of the
 * image's children. The index moves on only after the caller's buffer has passed its checks, so a
 * refused entry is offered again.
 */
#include "boot/fs/directory.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "base/log.h"
#include "base/log_limit.h"
#include "boot/fs/file_object.h"
#include "boot/fs/guest_records.h"
#include "boot/fs/information.h"
#include "boot/fs/transfers.h"
#include "boot/xiso/image.h"
#include "platform/host_files.h"
#include "runtime/guest_types.h"
#include "runtime/status.h"

namespace qv::fs {
namespace {

constexpr u32 kFileDirectoryInformationClass = 1;
constexpr u64 kClassLines = 8;

log::LineBudget g_class_lines(kClassLines);

// Works without the locale and leaves bytes from 0x80 up alone, so parts of a UTF-8 sequence are
// never altered.
char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// UTF-8 as UTF-16 code units; a byte that starts no valid sequence becomes the lone unit
// 0xDC00 + byte, so that every name has one fixed place in the order.
std::u16string ToUtf16(std::string_view text) {
  std::u16string units;
  units.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<u8>(text[i]);
    u32 length = 0;
    u32 code = 0;
    // The smallest code that needs this many bytes; a lower result is an overlong form and is
    // rejected below.
    u32 minimum = 0;
    if (lead < 0x80) {
      units.push_back(lead);
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, code = lead & 0x07, minimum = 0x10000;
    }
    // The length is tested before the loop reads the following bytes, so a sequence cut off at the
    // end of the text is never read past.
    bool valid = length != 0 && i + length <= text.size();
    for (u32 k = 1; valid && k < length; ++k) {
      const auto next = static_cast<u8>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3F);
    }
    // E0 80 80, for example, decodes to 0, which is below 0x800 and so invalid. Encoded surrogates
    // are refused as well.
    valid = valid && code >= minimum && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (!valid) {
      units.push_back(static_cast<char16_t>(0xDC00 + lead));
      // Only the lead byte is used up, so the bytes after it get their own chance to start a
      // sequence.
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give 0xD83D and the lower ten, 0x200,
      // give 0xDE00.
      code -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(code));
    }
    i += length;
  }
  return units;
}

void MakeListing(FileObject& folder, const std::string& mask) {
  folder.host_listing.clear();
  folder.image_listing.clear();
  if (folder.image_entry != nullptr) {
    for (const xiso::Entry& child : folder.image_entry->children) {
      // The listing holds pointers into the image's children, so these must stay in place while
      // the scan goes on.
      if (WildcardMatch(mask, child.name)) folder.image_listing.push_back(&child);
    }
  } else {
    std::error_code error;
    std::filesystem::directory_iterator it(folder.host_path, error);
    const std::filesystem::directory_iterator end;
    // An error on opening or stepping ends the loop without an exception and keeps the names found
    // so far; a folder that cannot be opened gives an empty listing.
    for (; !error && it != end; it.increment(error)) {
      std::string name = platform::NarrowFromPath(it->path().filename());
      if (WildcardMatch(mask, name)) folder.host_listing.push_back({it->path(), std::move(name)});
    }
    // The iterator's order is unspecified, so sorting is what makes scans repeatable.
    std::sort(folder.host_listing.begin(), folder.host_listing.end(),
              [](const HostListingEntry& a, const HostListingEntry& b) {
                return HostNameLess(a.name, b.name);
              });
  }
  folder.next_listing_index = 0;
  folder.listing_made = true;
}

}  // namespace

// Matches greedily and remembers only the last star. On a mismatch that star takes one more
// character and matching resumes behind it. With "*b" and "abab" the first b matches too early, so
// the star grows until the final b ends both strings.
bool WildcardMatch(std::string_view mask, std::string_view name) {
  size_t m = 0;
  size_t n = 0;
  size_t star = std::string_view::npos;
  size_t star_n = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      star = m++;
      star_n = n;
    } else if (m < mask.size() && (mask[m] == '?' || UpperAscii(mask[m]) == UpperAscii(name[n]))) {
      ++m;
      ++n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // Stars left over match the empty run; any other leftover means that the name was too short.
  return m == mask.size();
}

bool HostNameLess(std::string_view a, std::string_view b) {
  return ToUtf16(a) < ToUtf16(b);
}

void ResetDirectoryCountersForTest() {
  g_class_lines.ResetForTest();
}

}  // namespace qv::fs

namespace qv::kernel {

u32 kimpl_NtQueryDirectoryFile(Env& g, u32 file_handle, u32 event, u32 apc_routine, u32 apc_context,
                               Guest<IoStatusBlock> io_status,
                               Guest<fs::FileDirectoryInformation> file_information, u32 length,
                               u32 file_information_class, Guest<AnsiString> file_mask,
                               u32 restart_scan) {
  using namespace fs;
  // The shared pointer keeps the folder object alive for the whole call, even if its handle is
  // closed meanwhile.
  const std::shared_ptr<FileObject> folder = LookupFile(file_handle);
  if (folder == nullptr || !folder->is_folder) return status::kInvalidHandle;
  if (file_information_class != kFileDirectoryInformationClass) {
    if (g_class_lines.Take()) {
      log::Write(log::Severity::kInfo, "NtQueryDirectoryFile: class %u", file_information_class);
    }
    return status::kInvalidParameter;
  }
  // Only the low byte is the flag: 0x100 continues the scan and 0x101 restarts it. The mask is
  // read only when a listing is made, so later masks have no effect.
  if ((restart_scan & 0xFF) != 0 || !folder->listing_made) {
    MakeListing(*folder, file_mask ? ReadGuestAnsiString(g, file_mask) : std::string("*"));
  }

  const bool image = folder->image_entry != nullptr;
  const u64 count = image ? folder->image_listing.size() : folder->host_listing.size();
  const u64 index = folder->next_listing_index;
  if (index >= count) {
    SetIoStatus(g, io_status, status::kNoMoreFiles, 0);
    // Index 0 here means that nothing matched at all, which has its own return value, though the
    // status block says kNoMoreFiles in both cases.
    return index > 0 ? status::kNoMoreFiles : status::kNoSuchFile;
  }
  const std::string& name =
      image ? folder->image_listing[index]->name : folder->host_listing[index].name;
  const u64 record_size = u64{FileDirectoryInformation::kSize} + name.size();
  if (length < record_size) return status::kBufferTooSmall;
  if (!GuestRangeUsable(file_information.address, record_size)) return status::kAccessViolation;
  // Reached only when the record fits and its memory is usable; moving the index earlier would
  // lose an entry on a failed call.
  ++folder->next_listing_index;

  const auto size = static_cast<u32>(record_size);
  // Clears exactly the record and its name, so fields not written below read as zero and bytes
  // beyond stay untouched.
  ZeroGuest(g, file_information.address, size);
  OpenInfo info;
  if (image) {
    const xiso::Entry& entry = *folder->image_listing[index];
    info = ImageOpenInfo(entry.size, entry.folder);
  } else {
    // Looked up when the entry is handed out, not when the listing was made.
    info = HostOpenInfo(folder->host_listing[index].path);
  }
  const FileDirectoryInformation record = g[file_information];
  WriteOpenInfo(record, info);
  record.file_name_length() = static_cast<u32>(name.size());
  // The name follows the record.
  std::memcpy(g.mem + record.Address() + FileDirectoryInformation::kSize, name.data(), name.size());

  SetIoStatus(g, io_status, status::kSuccess, size);
  // The status block is filled in before completion is announced, so whoever is woken finds the
  // result there. The paths that return earlier announce nothing.
  CompleteIo(event, apc_routine, apc_context, io_status);
  return status::kSuccess;
}

}  // namespace qv::kernel
