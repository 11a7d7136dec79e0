#!/usr/bin/env python3
"""Benchmarks of the installer against its floor: the wire (curl over one connection) and the
digest (one openssl sha512 pass). Serves a synthetic pack from nginx on 127.0.0.1 and prints one
table of medians, each as a ratio against its baseline measured in the same run."""
import argparse, hashlib, json, math, os, random, shutil, signal, socket, statistics, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wan_proxy  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MC, LOADER = "1.21.1", "0.16.10"


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    p = s.getsockname()[1]
    s.close()
    return p


def gen_pack(www, base, count, total_mb, seed=7):
    rnd = random.Random(seed)
    # Sizes mixed from 2 KB to 40 MB: many small configs and jars, a few large ones.
    sizes = []
    for i in range(count):
        r = rnd.random()
        if r < 0.5:
            sizes.append(rnd.randint(2 << 10, 64 << 10))
        elif r < 0.85:
            sizes.append(rnd.randint(64 << 10, 2 << 20))
        else:
            sizes.append(rnd.randint(2 << 20, 40 << 20))
    scale = (total_mb << 20) / sum(sizes)
    sizes = [max(2 << 10, min(40 << 20, int(s * scale))) for s in sizes]
    return gen_files(www, "", base,
                     [(f"mods/mod-{i:03d}.jar" if i % 3 else f"config/cfg-{i:03d}.dat", size) for i, size in enumerate(sizes)])


def log_uniform(rnd, lo, hi):
    return int(math.exp(rnd.uniform(math.log(lo), math.log(hi))))


def write_manifest(www, sub, base, files):
    meta = os.path.join(www, "v2", "versions", "loader", MC, LOADER, "profile")
    os.makedirs(meta, exist_ok=True)
    with open(os.path.join(meta, "json"), "w") as f:
        json.dump({"id": f"fabric-loader-{LOADER}-{MC}", "inheritsFrom": MC, "type": "release",
                   "mainClass": "net.fabricmc.loader.impl.launch.knot.KnotClient", "libraries": []}, f)
    manifest = {"version": 1, "name": "톨바나", "profileName": "Tolvana " + MC, "minecraft": MC,
                "loader": {"type": "fabric", "version": LOADER}, "files": files,
                "server": {"name": "톨바나", "address": "play.tolvana.example"}}
    os.makedirs(os.path.join(www, sub), exist_ok=True)
    with open(os.path.join(www, sub, "manifest.json"), "w") as f:
        json.dump(manifest, f)


def gen_files(www, sub, base, entries):
    """entries: (manifest path, size); the bytes are random, the manifest carries sha512 and size.
    The pack lies under www/sub (sub "" for www itself)."""
    files = []
    root = f"{base}/{sub}" if sub else base
    for rel, size in entries:
        path = os.path.join(www, sub, "files", rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        data = os.urandom(size)
        with open(path, "wb") as f:
            f.write(data)
        files.append({"path": rel, "url": f"{root}/files/{rel}", "sha512": hashlib.sha512(data).hexdigest(),
                      "size": size})
    write_manifest(www, sub, base, files)
    return files


def wan_packs(www, base, seed=19):
    """The two packs of the link benchmark: 120 jars of 20 KB to 8 MB (160 MB in all), and 60 jars
    of 20 KB to 2 MB with 400 config files of 0.5 to 4 KB among them (29 MB in all); sizes drawn
    log-uniform from a fixed seed, the jars then scaled to the pack's total."""
    rnd = random.Random(seed)

    def scaled(entries, total):
        # The jars are scaled together so that the pack has the size of the measured one.
        fixed = sum(n for p, n in entries if not p.endswith(".jar"))
        jars = sum(n for p, n in entries if p.endswith(".jar"))
        k = (total - fixed) / jars
        return [(p, int(n * k) if p.endswith(".jar") else n) for p, n in entries]

    mods = [(f"mods/mod-{i:03d}.jar", log_uniform(rnd, 20 << 10, 8 << 20)) for i in range(120)]
    configs = [(f"mods/lib-{i:03d}.jar", log_uniform(rnd, 20 << 10, 2 << 20)) for i in range(60)]
    configs += [(f"config/pack-{i // 40:02d}/opt-{i:03d}.toml", log_uniform(rnd, 512, 4 << 10)) for i in range(400)]
    rnd.shuffle(configs)
    mods, configs = scaled(mods, 160_000_000), scaled(configs, 29_000_000)
    return {"mods": gen_files(www, "wan-mods", base, mods), "configs": gen_files(www, "wan-configs", base, configs)}


class Nginx:
    def __init__(self, work, www, port):
        self.prefix = os.path.join(work, "nginx")
        os.makedirs(os.path.join(self.prefix, "logs"), exist_ok=True)
        self.access = os.path.join(self.prefix, "logs", "access.log")
        conf = os.path.join(self.prefix, "nginx.conf")
        with open(conf, "w") as f:
            f.write(f"""daemon off;
master_process off;
worker_processes 1;
error_log {self.prefix}/logs/error.log;
pid {self.prefix}/nginx.pid;
events {{ worker_connections 256; }}
http {{
  log_format conn '$connection $request_uri $status $body_bytes_sent';
  access_log {self.access} conn;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  keepalive_timeout 60s;
  default_type application/octet-stream;
  client_body_temp_path {self.prefix}/tmp;
  proxy_temp_path {self.prefix}/tmp;
  fastcgi_temp_path {self.prefix}/tmp;
  uwsgi_temp_path {self.prefix}/tmp;
  scgi_temp_path {self.prefix}/tmp;
  server {{
    listen 127.0.0.1:{port};
    root {www};
  }}
}}
""")
        os.makedirs(os.path.join(self.prefix, "tmp"), exist_ok=True)
        nginx = shutil.which("nginx") or "/usr/sbin/nginx"
        self.proc = subprocess.Popen([nginx, "-p", self.prefix, "-c", conf], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
                return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("nginx did not start")

    def clear_log(self):
        open(self.access, "w").close()

    def connections(self):
        with open(self.access) as f:
            return len({line.split()[0] for line in f if line.strip()})

    def stop(self):
        self.proc.send_signal(signal.SIGQUIT)
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


# ru_maxrss is in bytes on macOS and in KiB on Linux.
RSS_UNIT = 1 if sys.platform == "darwin" else 1024


def timed(cmd, env=None, cwd=None):
    """Runs cmd, returns (seconds, peak RSS bytes, exit status, output)."""
    os.sync()  # every timed command starts from the same page-cache state
    start = time.perf_counter()
    p = subprocess.Popen(cmd, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         stdin=subprocess.DEVNULL)
    out = p.stdout.read()
    _, status, ru = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    return time.perf_counter() - start, ru.ru_maxrss * RSS_UNIT, p.returncode, out.decode("utf-8", "replace")


def sandbox(work, name, exe):
    home = os.path.join(work, name, "home")
    mc = os.path.join(home, "Library", "Application Support", "minecraft")
    os.makedirs(mc, exist_ok=True)
    with open(os.path.join(mc, "launcher_profiles.json"), "w") as f:
        json.dump({"profiles": {}, "version": 3}, f)
    bindir = os.path.join(work, name, "bin")
    os.makedirs(bindir, exist_ok=True)
    shutil.copy(exe, bindir)
    tmp = os.path.join(work, name, "tmp")
    os.makedirs(tmp, exist_ok=True)
    return home, os.path.join(bindir, "TolvanaInstaller"), tmp


def installer_env(home, tmp, base):
    env = dict(os.environ, HOME=home, TMPDIR=tmp, TOLVANA_FABRIC_META=base, TOLVANA_MODRINTH_API=base + "/modrinth")
    env["PATH"] = "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"
    return env


def prep_detect_home(work, name, n):
    home = os.path.join(work, name)
    prism = os.path.join(home, "Library", "Application Support", "PrismLauncher", "instances")
    for i in range(n):
        d = os.path.join(prism, f"inst-{i:05d}")
        os.makedirs(os.path.join(d, "minecraft"), exist_ok=True)
        with open(os.path.join(d, "mmc-pack.json"), "w") as f:
            json.dump({"components": [{"uid": "net.minecraft", "version": MC, "important": True},
                                      {"uid": "net.fabricmc.fabric-loader", "version": LOADER}],
                       "formatVersion": 1}, f)
        with open(os.path.join(d, "instance.cfg"), "w") as f:
            f.write(f"InstanceType=OneSix\nname=inst-{i:05d}\n")
    mc = os.path.join(home, "Library", "Application Support", "minecraft")
    vid = f"fabric-loader-{LOADER}-{MC}"
    os.makedirs(os.path.join(mc, "versions", vid), exist_ok=True)
    with open(os.path.join(mc, "versions", vid, vid + ".json"), "w") as f:
        f.write("{}")
    profiles = {f"p{i:05d}": {"name": f"Profile {i}", "type": "custom", "lastVersionId": vid if i % 2 else "1.20.1",
                              "gameDir": os.path.join(home, "games", str(i))} for i in range(n)}
    with open(os.path.join(mc, "launcher_profiles.json"), "w") as f:
        json.dump({"profiles": profiles, "version": 3}, f)
    return home


def wan_rows(work, www, port, exe, runs, rtt_ms=40, mbit=100):
    """The installer, curl over one connection and curl with 8 parallel transfers, through the
    simulated link, on the two link packs; returns (self-check lines, rows)."""
    big = os.path.join(www, "wan-check.bin")
    with open(big, "wb") as f:
        f.write(os.urandom(16 << 20))
    with open(os.path.join(www, "wan-small.txt"), "w") as f:
        f.write("x" * 200)

    def run(cmd, capture=False):
        t0 = time.perf_counter()
        r = subprocess.run(cmd, check=True, capture_output=True, text=True)
        return r.stdout if capture else time.perf_counter() - t0

    ok, lines = wan_proxy.self_check(lambda p, path: f"http://127.0.0.1:{p}{path}", port, "/wan-check.bin", 16 << 20,
                                     "/wan-small.txt", rtt_ms, mbit, run)
    proxy = wan_proxy.WanProxy(port, rtt_ms=rtt_ms, mbit=mbit)
    rows = []
    try:
        base = f"http://127.0.0.1:{proxy.port}"
        packs = wan_packs(www, base)
        m = statistics.median
        for name, goal in (("mods", 1.10), ("configs", 1.50)):
            files = packs[name]
            total = sum(f["size"] for f in files)
            floor = total * 8 / (mbit * 1e6) + 2 * rtt_ms / 1000
            inst, serial, par = [], [], []
            for r in range(runs):
                home, bin_, tmp = sandbox(work, f"wan-{name}-{r}", exe)
                env = installer_env(home, tmp, base)
                secs, _, status, output = timed([bin_, "-batch", "-manifest", f"{base}/wan-{name}/manifest.json"],
                                                env=env)
                if status != 0:
                    print(output)
                    raise SystemExit(f"install over the simulated link failed ({name})")
                inst.append(secs)
                out = os.path.join(work, f"wan-curl-{name}-{r}")
                os.makedirs(out)
                cmd = []
                for i, f in enumerate(files):
                    cmd += [f["url"], "-o", os.path.join(out, f"f{i}")]
                serial.append(run(["curl", "-s", "-f"] + cmd))
                shutil.rmtree(out)
                os.makedirs(out)
                par.append(run(["curl", "-s", "-f", "--parallel", "--parallel-max", "8"] + cmd))
                shutil.rmtree(out)
                shutil.rmtree(os.path.join(work, f"wan-{name}-{r}"))
            ri = m(inst) / floor
            ok_row = ri <= goal and m(inst) < m(par)
            label = f"{name} pack ({len(files)} files, {total / 1e6:.0f} MB), {rtt_ms} ms / {mbit} Mbit/s"
            rows.append((label + ", installer", f"{m(inst):.2f} s", f"{floor:.2f} s floor", f"{ri:.2f}x",
                         f"<= {goal:.2f}x, < curl -Z 8", ok_row))
            rows.append((label + ", curl serial", f"{m(serial):.2f} s", f"{floor:.2f} s floor",
                         f"{m(serial) / floor:.2f}x", "-", True))
            rows.append((label + ", curl --parallel-max 8", f"{m(par):.2f} s", f"{floor:.2f} s floor",
                         f"{m(par) / floor:.2f}x", "-", True))
    finally:
        proxy.stop()
    rows.insert(0, ("simulated link self-check", "-", "-", "-", "all ok", ok))
    return lines, rows


def print_table(rows):
    head = ("figure", "installer", "baseline", "ratio", "goal", "")
    table = [head] + [(r[0], r[1], r[2], r[3], r[4], "ok" if r[5] else "MISSED") for r in rows]
    widths = [max(len(str(row[i])) for row in table) for i in range(6)]
    for row in table:
        print(" | ".join(str(v).ljust(widths[i]) for i, v in enumerate(row)))


def one_file_pack(www, sub, base, size):
    """A pack of one file of this size, written in pieces (never held whole)."""
    rel = "mods/one.jar"
    path = os.path.join(www, sub, "files", rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    h = hashlib.sha512()
    with open(path, "wb") as f:
        left = size
        while left > 0:
            piece = os.urandom(min(left, 8 << 20))
            h.update(piece)
            f.write(piece)
            left -= len(piece)
    write_manifest(www, sub, base, [{"path": rel, "url": f"{base}/{sub}/files/{rel}", "sha512": h.hexdigest(),
                                     "size": size}])


def install_rss(work, name, manifest, base, exe):
    home, bin_, tmp = sandbox(work, name, exe)
    secs, peak, status, output = timed([bin_, "-batch", "-manifest", manifest], env=installer_env(home, tmp, base))
    if status != 0:
        print(output)
        raise SystemExit(f"install of {name} failed")
    shutil.rmtree(os.path.join(work, name))
    return peak


def idle_rss(work, www, base, exe):
    """The peak RSS of an install of one 1 KB file: the process with next to nothing to do."""
    one_file_pack(www, "idle", base, 1024)
    return statistics.median(install_rss(work, f"idle-{i}", f"{base}/idle/manifest.json", base, exe) for i in range(3))


def one_gb_rss(work, www, base, exe):
    one_file_pack(www, "onegb", base, 1 << 30)
    try:
        return install_rss(work, "onegb-run", f"{base}/onegb/manifest.json", base, exe)
    finally:
        shutil.rmtree(os.path.join(www, "onegb"), ignore_errors=True)


def wan_only(a):
    work = tempfile.mkdtemp(prefix="tolvana-bench-")
    os.chmod(work, 0o755)
    www = os.path.join(work, "www")
    os.makedirs(www)
    port = free_port()
    nginx = Nginx(work, www, port)
    try:
        lines, rows = wan_rows(work, www, port, a.exe, 1 if a.smoke else a.wan_runs)
    finally:
        nginx.stop()
        shutil.rmtree(work, ignore_errors=True)
    print("simulated link self-check:")
    print("\n".join(lines))
    print(f"medians of {1 if a.smoke else a.wan_runs} run(s)")
    print_table(rows)
    return 0 if a.smoke or all(r[5] for r in rows) else 1


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--smoke", action="store_true", help="a tiny pack, one run each, no goals checked")
    ap.add_argument("--exe", required=True)
    ap.add_argument("--tool", required=True)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--files", type=int, default=150)
    ap.add_argument("--mb", type=int, default=300)
    ap.add_argument("--wan", action="store_true", help="only the simulated 40 ms / 100 Mbit/s link")
    ap.add_argument("--wan-runs", type=int, default=3)
    a = ap.parse_args()
    if a.smoke:
        a.runs, a.files, a.mb = 1, 12, 4
    if a.wan:
        return wan_only(a)
    work = tempfile.mkdtemp(prefix="tolvana-bench-")
    os.chmod(work, 0o755)
    www = os.path.join(work, "www")
    os.makedirs(www)
    port = free_port()
    base = f"http://127.0.0.1:{port}"
    files = gen_pack(www, base, a.files, a.mb)
    largest = max(f["size"] for f in files)
    nginx = Nginx(work, www, port)
    rows = []
    failed = False
    try:
        # Baseline for the first install: curl over one connection, then one sha512 pass.
        base_first, base_recheck, first, recheck, rss, conns = [], [], [], [], [], []
        for run in range(a.runs):
            out = os.path.join(work, f"curl-{run}")
            os.makedirs(out)
            cmd = ["curl", "-s", "-f", base + "/manifest.json", "-o", os.path.join(out, "manifest.json")]
            for i, f in enumerate(files):
                cmd += [f["url"], "-o", os.path.join(out, f"f{i}")]
            os.sync()
            t0 = time.perf_counter()
            subprocess.run(cmd, check=True)
            subprocess.run(["openssl", "dgst", "-sha512"] + [os.path.join(out, f"f{i}") for i in range(len(files))],
                           check=True, stdout=subprocess.DEVNULL)
            base_first.append(time.perf_counter() - t0)
            shutil.rmtree(out)

            home, exe, tmp = sandbox(work, f"run-{run}", a.exe)
            env = installer_env(home, tmp, base)
            nginx.clear_log()
            secs, peak, status, output = timed([exe, "-batch", "-manifest", base + "/manifest.json"], env=env)
            if status != 0:
                print(output)
                raise SystemExit("first install failed")
            first.append(secs)
            rss.append(peak)
            conns.append(nginx.connections())

            game = os.path.join(home, "Library", "Application Support", "minecraft", "tolvana", "Tolvana " + MC)
            installed = [os.path.join(game, f["path"]) for f in files]
            os.sync()
            t0 = time.perf_counter()
            subprocess.run(["openssl", "dgst", "-sha512"] + installed, check=True, stdout=subprocess.DEVNULL)
            base_recheck.append(time.perf_counter() - t0)
            secs, _, status, output = timed([exe, "-batch", "-manifest", base + "/manifest.json"], env=env)
            if status != 0 or "이미 최신 상태입니다." not in output:
                print(output)
                raise SystemExit("up-to-date re-run failed")
            recheck.append(secs)
            shutil.rmtree(os.path.join(work, f"run-{run}"))

        def row(name, value, baseline, goal, ok, unit=""):
            rows.append((name, value, baseline, goal, ok))

        m = statistics.median
        r1 = m(first) / m(base_first)
        rows.append(("first install, wall time", f"{m(first):.2f} s", f"{m(base_first):.2f} s", f"{r1:.2f}x", "<= 1.25x", r1 <= 1.25))
        r2 = m(recheck) / m(base_recheck)
        rows.append(("up-to-date re-run, wall time", f"{m(recheck):.2f} s", f"{m(base_recheck):.2f} s", f"{r2:.2f}x", "<= 1.15x", r2 <= 1.15))
        idle = idle_rss(work, www, base, a.exe)
        extra = (m(rss) - idle) / (1 << 20)
        rows.append(("peak RSS of the first install", f"{m(rss) / (1 << 20):.1f} MiB", f"{idle / (1 << 20):.1f} MiB idle",
                     f"+{extra:.1f} MiB", "<= idle + 64 MiB", extra <= 64))
        if not a.smoke:
            peak = one_gb_rss(work, www, base, a.exe)
            extra = (peak - idle) / (1 << 20)
            rows.append(("peak RSS, first install of one 1 GB file", f"{peak / (1 << 20):.1f} MiB",
                         f"{idle / (1 << 20):.1f} MiB idle", f"+{extra:.1f} MiB", "<= idle + 64 MiB", extra <= 64))
        c = max(conns)
        rows.append(("TCP connections for one run", str(c), "1", f"{c}", f"<= {16}", 1 <= c <= 16))

        # Detection and -list: 1,000 Prism instances and 1,000 official profiles vs 100 of each.
        n_small, n_big = (10, 100) if a.smoke else (100, 1000)
        det = {}
        for n in (n_small, n_big):
            home = prep_detect_home(work, f"detect-{n}", n)
            tmp = os.path.join(work, f"detect-{n}-tmp")
            os.makedirs(tmp, exist_ok=True)
            env = installer_env(home, tmp, base)
            bindir = os.path.join(work, f"detect-{n}-bin")
            os.makedirs(bindir)
            shutil.copy(a.exe, bindir)
            exe = os.path.join(bindir, "TolvanaInstaller")
            times = []
            for _ in range(max(a.runs, 3 if not a.smoke else 1)):
                secs, _, status, output = timed([exe, "-list", "-manifest", base + "/manifest.json"], env=env)
                if status != 0:
                    print(output)
                    raise SystemExit("list mode failed")
                times.append(secs)
            inproc = float(subprocess.run([a.tool, "detect", "0", str(max(a.runs, 3))], env=env, check=True,
                                          capture_output=True, text=True).stdout)
            det[n] = (m(times), inproc)
        rl = det[n_big][0] / det[n_small][0]
        rd = det[n_big][1] / det[n_small][1]
        rows.append((f"-list, {n_big} vs {n_small} instances+profiles", f"{det[n_big][0] * 1000:.1f} ms",
                     f"{det[n_small][0] * 1000:.1f} ms", f"{rl:.2f}x", "<= 12x", rl <= 12))
        rows.append((f"DetectAll in process, {n_big} vs {n_small}", f"{det[n_big][1] * 1000:.1f} ms",
                     f"{det[n_small][1] * 1000:.1f} ms", f"{rd:.2f}x", "<= 12x", rd <= 12))

        # servers.dat and options file: 10,000 vs 1,000.
        s_small, s_big = (100, 1000) if a.smoke else (1000, 10000)
        reps = "3" if a.smoke else "7"
        for what, label in (("servers", "servers.dat entries"), ("options", "options lines")):
            env = dict(os.environ)
            if what == "options":
                lines = "".join(f"key_key.pack{i}:key.keyboard.p\n" for i in range(s_big))
                with open(os.path.join(www, "bench-options.txt"), "w") as f:
                    f.write(lines)
            vals = {}
            for n in (s_small, s_big):
                if what == "options":
                    with open(os.path.join(www, "bench-options.txt"), "w") as f:
                        f.write("".join(f"key_key.pack{i}:key.keyboard.p\n" for i in range(n)))
                    env["TOLVANA_BENCH_OPTIONS_URL"] = base + "/bench-options.txt"
                vals[n] = float(subprocess.run([a.tool, what, str(n), reps], env=env, check=True, capture_output=True,
                                               text=True).stdout)
            r = vals[s_big] / vals[s_small]
            rows.append((f"{label}, {s_big} vs {s_small}", f"{vals[s_big] * 1000:.2f} ms", f"{vals[s_small] * 1000:.2f} ms",
                         f"{r:.2f}x", "<= 12x", r <= 12))
        if not a.smoke:
            wan_lines, wan = wan_rows(work, www, port, a.exe, a.wan_runs)
            rows += wan
    finally:
        nginx.stop()
        shutil.rmtree(work, ignore_errors=True)

    if not a.smoke:
        print("simulated link self-check:")
        print("\n".join(wan_lines))
    print(f"pack: {a.files} files, {sum(f['size'] for f in files) / (1 << 20):.0f} MiB, largest "
          f"{largest / (1 << 20):.1f} MiB; medians of {a.runs} run(s)")
    print_table(rows)
    if not a.smoke and not all(r[5] for r in rows):
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
