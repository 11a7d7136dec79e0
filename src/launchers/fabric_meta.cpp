/*
 * Fetches a Fabric launcher profile and checks that it is a JSON object with a usable id, while
 * passing the received bytes on unchanged. Failures of the request and of the decoding get
 * different player messages, each wrapping its cause.
 */
#include "launchers/fabric_meta.h"

#include "base/format.h"
#include "base/json.h"
#include "base/settings.h"
#include "pack/http.h"

namespace tolvana {

std::string fabricProfileURL(const std::string& game, const std::string& loader) {
  return textf("%s/v2/versions/loader/%s/%s/profile/json", fabricMeta(), game, loader);
}

Result<FabricProfile> fabricProfileJSON(const std::string& game, const std::string& loader) {
  auto body = httpGet(fabricProfileURL(game, loader));
  if (!body) return fail(errorf("게임 실행 환경 정보를 받지 못했습니다. 잠시 후 다시 시도해 주세요. (%w)", body.error()));

  auto invalid = [](const Error& cause) {
    return fail(errorf("게임 실행 환경 정보가 올바르지 않습니다. 관리자에게 알려 주세요. (%w)", cause));
  };
  auto doc = parseJson(*body);
  if (!doc) return invalid(doc.error());
  // A version file must be an object; "null" and other values are refused as well.
  if (!doc->is_object())
    return invalid(Error("json: cannot unmarshal " + std::string(jsonTypeName(*doc)) +
                         " into FabricProfile of type object"));
  FabricProfile p;
  JsonFields f(*doc, "FabricProfile");
  f.str("id", p.id);
  if (!f.ok()) return invalid(Error(f.error()));
  // Covers a missing and an empty id. The loader comes first here, while the address puts the game
  // version first.
  if (p.id.empty()) p.id = textf("fabric-loader-%s-%s", loader, game);
  // Moved only now, after parsing has read the body.
  p.bytes = std::move(*body);
  return p;
}

}  // namespace tolvana
