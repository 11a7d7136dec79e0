#include "serverlist/server_entry.h"

#include <cerrno>

#include "base/files.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/strings.h"
#include "serverlist/nbt.h"

namespace tolvana {

namespace {

// The items of the root's first "servers" entry when it is a List, else nullptr.
const nbtList* serverItems(const nbtCompound& root) {
  const nbtEntry* e = root.find("servers");
  if (!e || e->Type != nbtListTag) return nullptr;
  return e->Value.as<nbtList>();
}

// The entry's ip: its first tag named "ip" when that is a String, else empty.
std::string_view serverIP(const nbtCompound& server) {
  const nbtEntry* ip = server.find("ip");
  if (!ip || ip->Type != nbtString) return {};
  const std::string* s = ip->Value.as<std::string>();
  return s ? std::string_view(*s) : std::string_view();
}

// The first compound item that lists address, or nullptr.
const nbtCompound* findServer(const nbtCompound& root, std::string_view address) {
  const nbtList* items = serverItems(root);
  if (!items) return nullptr;
  for (const nbtValue& item : items->Items) {
    const nbtCompound* c = item.as<nbtCompound>();
    if (c && sameServerAddress(serverIP(*c), address)) return c;
  }
  return nullptr;
}

nbtEntry stringTag(std::string name, std::string value) {
  return nbtEntry{nbtString, std::move(name), nbtValue(std::move(value))};
}

nbtCompound newServer(const std::string& name, const std::string& address) {
  nbtCompound c;
  c.Entries.push_back(stringTag("name", name));
  c.Entries.push_back(stringTag("ip", address));
  c.Entries.push_back(stringTag("packStatus", "enabled"));
  c.Entries.push_back(nbtEntry{nbtByte, "acceptTextures", nbtValue(uint8_t{1})});
  return c;
}

// Appends the server to the root's first "servers" list, turning a missing entry, an entry of
// another type or an empty list of any element type into a list of compounds.
void appendServer(nbtCompound& root, nbtCompound server) {
  nbtEntry* e = root.find("servers");
  if (!e) {
    root.Entries.push_back(nbtEntry{nbtListTag, "servers", nbtValue(nbtList{})});
    e = &root.Entries.back();
  }
  nbtList* items = e->Type == nbtListTag ? e->Value.as<nbtList>() : nullptr;
  nbtList list;
  if (items) list = std::move(*items);
  list.Elem = nbtCompoundTag;
  list.Items.push_back(nbtValue(std::move(server)));
  e->Type = nbtListTag;
  e->Value = nbtValue(std::move(list));
}

void report(const LogFn& logf, const std::string& line) {
  if (logf) logf(line);
}

}  // namespace

bool sameServerAddress(std::string_view a, std::string_view b) { return equalFold(trimSpace(a), trimSpace(b)); }

bool EnsureServerEntry(const std::string& gameDir, const std::string& name, const std::string& address,
                       const LogFn& logf) {
  if (trimSpace(address).empty()) return false;
  std::string display = trimSpace(name).empty() ? std::string("톨바나") : name;
  std::string path = join(gameDir, "servers.dat");

  nbtCompound root;
  auto bytes = readFile(path);
  if (!bytes && !bytes.error().hasErrno(ENOENT)) {
    report(logf, format("  서버 목록을 읽지 못해 건너뜁니다 (%v)", bytes.error()));
    return false;
  }
  if (bytes) {
    auto parsed = nbtParse(*bytes);
    if (!parsed) {
      report(logf, format("  서버 목록을 해석하지 못해 건너뜁니다 (%v)", parsed.error()));
      return false;
    }
    root = std::move(*parsed);
  }
  if (findServer(root, address)) return false;

  appendServer(root, newServer(display, address));
  auto out = nbtSerialize(root);
  if (!out) {
    report(logf, format("  서버 목록을 만들지 못해 건너뜁니다 (%v)", out.error()));
    return false;
  }
  // Writes servers.dat.tmp and renames it over servers.dat; the temporary file is removed
  // when either step fails.
  if (auto st = writeFileVia(path, *out, ".tmp"); !st) {
    report(logf, format("  서버 목록을 저장하지 못했습니다 (%v)", st.error()));
    return false;
  }
  report(logf, format("  서버 목록에 추가: %s (%s)", display, address));
  return true;
}

Result<serverListing> serverListed(const std::string& gameDir, const std::string& address) {
  auto bytes = readFile(join(gameDir, "servers.dat"));
  if (!bytes) return fail(bytes.error());
  auto root = nbtParse(*bytes);
  if (!root) return fail(root.error());
  const nbtCompound* server = findServer(*root, address);
  if (!server) return serverListing{};
  serverListing l{true, "prompt"};
  if (const nbtEntry* p = server->find("packStatus"); p && p->Type == nbtString) {
    const std::string* s = p->Value.as<std::string>();
    if (s && !s->empty()) {
      l.Pack = *s;
      return l;
    }
  }
  const nbtEntry* a = server->find("acceptTextures");
  if (a && a->Type == nbtByte && a->Value.as<uint8_t>()) l.Pack = *a->Value.as<uint8_t>() == 1 ? "enabled" : "disabled";
  return l;
}

}  // namespace tolvana
