#include "pack_tool/manifest_writer.h"

#include <gtest/gtest.h>

namespace tolvana {
namespace {

TEST(PublishedURL, EverySegmentEncoded) {
  struct Case {
    const char* base;
    const char* path;
    const char* url;
  } cases[] = {
      {"http://h/pack", "mods/a.jar", "http://h/pack/mods/a.jar"},
      {"http://h/pack/", "mods/a.jar", "http://h/pack/mods/a.jar"},
      {"http://h/pack//", "x", "http://h/pack//x"},
      {"http://h", "mods/a b+c&d?e#f%g.jar", "http://h/mods/a%20b%2Bc%26d%3Fe%23f%25g.jar"},
      {"http://h", "resourcepacks/톨.zip", "http://h/resourcepacks/%ED%86%A8.zip"},
      {"http://h", "a-._~Z9", "http://h/a-._~Z9"},
  };
  for (const Case& c : cases) EXPECT_EQ(publishedURL(c.base, c.path), c.url);
}

TEST(ManifestJson, FixedOrderTwoSpacesFinalLineBreak) {
  Manifest m;
  m.version = 1;
  m.name = "톨바나 <1>";
  m.minecraft = "1.21.1";
  m.loader = {"fabric", "0.16.10"};
  m.server = ServerEntry{"톨바나", "play.example"};
  m.remove = {"mods/old.jar"};
  File f;
  f.path = "mods/a.jar";
  f.url = "http://h/mods/a.jar";
  f.sha512 = "ab";
  f.sha1 = "cd";
  f.size = 3;
  f.overwrite = "optional";
  f.key = "a";
  m.files = {f};
  EXPECT_EQ(manifestJson(m), R"({
  "version": 1,
  "name": "톨바나 \u003c1\u003e",
  "minecraft": "1.21.1",
  "loader": {
    "type": "fabric",
    "version": "0.16.10"
  },
  "server": {
    "name": "톨바나",
    "address": "play.example"
  },
  "remove": [
    "mods/old.jar"
  ],
  "files": [
    {
      "path": "mods/a.jar",
      "url": "http://h/mods/a.jar",
      "sha512": "ab",
      "sha1": "cd",
      "size": 3,
      "overwrite": "optional",
      "key": "a"
    }
  ]
}
)");
  auto back = parseManifest(manifestJson(m));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->files[0].key, "a");
  EXPECT_EQ(back->server->address, "play.example");
}

}  // namespace
}  // namespace tolvana
