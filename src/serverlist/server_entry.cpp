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
const NbtList* serverItems(const NbtCompound& root) {
  const NbtEntry* e = root.find("servers");
  if (!e || e->type != NbtListTag) return nullptr;
  return e->value.as<NbtList>();
}

// The entry's ip: its first tag named "ip" when that is a String, else empty.
std::string_view serverIP(const NbtCompound& server) {
  const NbtEntry* ip = server.find("ip");
  if (!ip || ip->type != NbtString) return {};
  const std::string* s = ip->value.as<std::string>();
  return s ? std::string_view(*s) : std::string_view();
}

// The first compound item that lists address, or nullptr. Addresses are stored in the game's
// modified UTF-8 (an entry written as plain UTF-8 by an earlier version counts as well).
const NbtCompound* findServer(const NbtCompound& root, std::string_view address) {
  const NbtList* items = serverItems(root);
  if (!items) return nullptr;
  const std::string modified = nbtText(address);
  for (const NbtValue& item : items->items) {
    const NbtCompound* c = item.as<NbtCompound>();
    if (c && (sameServerAddress(serverIP(*c), modified) || sameServerAddress(serverIP(*c), address))) return c;
  }
  return nullptr;
}

NbtEntry stringTag(std::string name, std::string value) {
  return NbtEntry{NbtString, std::move(name), NbtValue(std::move(value))};
}

// The new entry's texts in the game's modified UTF-8; the tags before it keep their bytes.
NbtCompound newServer(const std::string& name, const std::string& address) {
  NbtCompound c;
  c.entries.push_back(stringTag("name", nbtText(name)));
  c.entries.push_back(stringTag("ip", nbtText(address)));
  c.entries.push_back(stringTag("packStatus", "enabled"));
  c.entries.push_back(NbtEntry{NbtByte, "acceptTextures", NbtValue(uint8_t{1})});
  return c;
}

// Appends the server to the root's first "servers" list, turning a missing entry, an entry of
// another type or an empty list of any element type into a list of compounds.
void appendServer(NbtCompound& root, NbtCompound server) {
  NbtEntry* e = root.find("servers");
  if (!e) {
    root.entries.push_back(NbtEntry{NbtListTag, "servers", NbtValue(NbtList{})});
    e = &root.entries.back();
  }
  NbtList* items = e->type == NbtListTag ? e->value.as<NbtList>() : nullptr;
  NbtList list;
  if (items) list = std::move(*items);
  list.elem = NbtCompoundTag;
  list.items.push_back(NbtValue(std::move(server)));
  e->type = NbtListTag;
  e->value = NbtValue(std::move(list));
}

void report(const LogFn& logf, const std::string& line) {
  if (logf) logf(line);
}

}  // namespace

bool sameServerAddress(std::string_view a, std::string_view b) { return equalFold(trimSpace(a), trimSpace(b)); }

bool ensureServerEntry(const std::string& gameDir, const std::string& name, const std::string& address,
                       const LogFn& logf) {
  if (trimSpace(address).empty()) return false;
  std::string display = trimSpace(name).empty() ? std::string("톨바나") : name;
  std::string path = join(gameDir, "servers.dat");

  NbtCompound root;
  auto bytes = readFile(path);
  if (!bytes && !bytes.error().hasErrno(ENOENT)) {
    report(logf, textf("  서버 목록을 읽지 못해 건너뜁니다 (%v)", bytes.error()));
    return false;
  }
  if (bytes) {
    auto parsed = nbtParse(*bytes);
    if (!parsed) {
      report(logf, textf("  서버 목록을 해석하지 못해 건너뜁니다 (%v)", parsed.error()));
      return false;
    }
    root = std::move(*parsed);
  }
  if (findServer(root, address)) return false;

  appendServer(root, newServer(display, address));
  auto out = nbtSerialize(root);
  if (!out) {
    report(logf, textf("  서버 목록을 만들지 못해 건너뜁니다 (%v)", out.error()));
    return false;
  }
  // Writes servers.dat.tmp and renames it over servers.dat; the temporary file is removed
  // when either step fails.
  if (auto st = writeFileVia(path, *out, ".tmp"); !st) {
    report(logf, textf("  서버 목록을 저장하지 못했습니다 (%v)", st.error()));
    return false;
  }
  report(logf, textf("  서버 목록에 추가: %s (%s)", display, address));
  return true;
}

Result<ServerListing> serverListed(const std::string& gameDir, const std::string& address) {
  auto bytes = readFile(join(gameDir, "servers.dat"));
  if (!bytes) return fail(bytes.error());
  auto root = nbtParse(*bytes);
  if (!root) return fail(root.error());
  const NbtCompound* server = findServer(*root, address);
  if (!server) return ServerListing{};
  ServerListing l{true, "prompt"};
  if (const NbtEntry* p = server->find("packStatus"); p && p->type == NbtString) {
    const std::string* s = p->value.as<std::string>();
    if (s && !s->empty()) {
      l.pack = *s;
      return l;
    }
  }
  const NbtEntry* a = server->find("acceptTextures");
  if (a && a->type == NbtByte && a->value.as<uint8_t>()) l.pack = *a->value.as<uint8_t>() == 1 ? "enabled" : "disabled";
  return l;
}

}  // namespace tolvana
