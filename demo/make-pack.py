#!/usr/bin/env python3
"""Builds the demo pack into a web root: a real jar, the config and options files, the recorded
Fabric meta answer and a manifest with real sha512 digests."""
import hashlib, json, os, shutil, sys, zipfile

here = os.path.dirname(os.path.abspath(__file__))
www, base = sys.argv[1], sys.argv[2].rstrip("/")
mc, loader = "1.21.1", "0.16.10"

files = []
def add(rel, data, **extra):
    path = os.path.join(www, "files", rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    entry = {"path": rel, "url": f"{base}/files/{rel}", "sha512": hashlib.sha512(data).hexdigest(), "size": len(data)}
    entry.update(extra)
    files.append(entry)

jar = os.path.join(www, "tmp.jar")
os.makedirs(www, exist_ok=True)
with zipfile.ZipFile(jar, "w", zipfile.ZIP_DEFLATED) as z:
    z.write(os.path.join(here, "mod", "fabric.mod.json"), "fabric.mod.json")
    z.writestr("assets/tolvana-welcome/lang/ko_kr.json", '{"tolvana.welcome":"어서 오세요"}')
with open(jar, "rb") as f:
    add("mods/tolvana-welcome-1.0.0.jar", f.read(), modId="tolvana-welcome")
os.remove(jar)
with open(os.path.join(here, "pack", "config", "tolvana-welcome.json"), "rb") as f:
    add("config/tolvana-welcome.json", f.read(), overwrite="once")
with open(os.path.join(here, "pack", "options.txt"), "rb") as f:
    add("options.txt", f.read())

meta = os.path.join(www, "v2", "versions", "loader", mc, loader, "profile")
os.makedirs(meta, exist_ok=True)
shutil.copy(os.path.join(here, "fabric-profile.json"), os.path.join(meta, "json"))

manifest = {
    "version": 1,
    "name": "톨바나",
    "profileName": "Tolvana 1.21.1",
    "minecraft": mc,
    "loader": {"type": "fabric", "version": loader},
    "files": files,
    "server": {"name": "톨바나", "address": "play.tolvana.example"},
}
with open(os.path.join(www, "manifest.json"), "w", encoding="utf-8") as f:
    json.dump(manifest, f, ensure_ascii=False, indent=2)
