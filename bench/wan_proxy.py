#!/usr/bin/env python3
"""A user-space TCP proxy that stands in for a real internet link between a client and a server
on 127.0.0.1: every piece is delayed by half the round trip in each direction, each direction is
shaped to the bandwidth by one token bucket shared by all connections, a new connection pays one
round trip (the handshake) before its first byte, and each connection starts from a small window
that grows by the bytes acknowledged (slow start; an acknowledgement returns half a round trip
after delivery). Runs in its own thread with its own event loop."""
import asyncio, collections, socket, threading, time

PIECE = 16 << 10  # bytes sent as one unit (about a TSO burst)
INIT_WINDOW = 10 * 1460  # the usual initial congestion window
MAX_WINDOW = 4 << 20  # the receive buffer of a current system


class Link:
    """One direction of the link: pieces leave one after another at the bandwidth."""

    def __init__(self, bytes_per_s):
        self.rate = bytes_per_s
        self.free = 0.0

    def leave(self, n, now):
        if not self.rate:
            return now
        start = max(now, self.free)
        self.free = start + n / self.rate
        return self.free


class Pipe:
    """One direction of one connection."""

    def __init__(self, loop, link, half_rtt, not_before, writer, shaped):
        self.loop, self.link, self.half, self.writer = loop, link, half_rtt, writer
        self.not_before = not_before
        self.shaped = shaped
        self.window = INIT_WINDOW if shaped else 1 << 40
        self.in_flight = 0
        self.acked = asyncio.Event()
        self.queue = collections.deque()
        self.ready = asyncio.Event()
        self.closed = False

    async def send(self, data):
        step = PIECE if self.shaped else len(data)
        for i in range(0, len(data), step):
            piece = data[i:i + step]
            while self.in_flight > 0 and self.in_flight + len(piece) > self.window:
                self.acked.clear()
                await self.acked.wait()
            self.in_flight += len(piece)
            now = max(self.loop.time(), self.not_before)
            gone = self.link.leave(len(piece), now)
            self.queue.append((gone + self.half, piece))
            self.ready.set()

    def finish(self):
        self.queue.append((None, None))
        self.ready.set()

    def ack(self, n):
        self.in_flight -= n
        self.window = min(MAX_WINDOW, self.window + n)
        self.acked.set()

    async def deliver(self):
        while True:
            while not self.queue:
                self.ready.clear()
                await self.ready.wait()
            at, piece = self.queue.popleft()
            if piece is None:
                break
            delay = at - self.loop.time()
            if delay > 0:
                await asyncio.sleep(delay)
            try:
                self.writer.write(piece)
                await self.writer.drain()
            except (ConnectionError, OSError):
                self.closed = True
            self.loop.call_later(self.half, self.ack, len(piece))
        try:
            if self.writer.can_write_eof():
                self.writer.write_eof()
        except (ConnectionError, OSError):
            pass


class WanProxy:
    """Listens on 127.0.0.1:port and forwards to 127.0.0.1:upstream through the simulated link."""

    def __init__(self, upstream, rtt_ms=40, mbit=100, shaped=True):
        self.upstream = upstream
        self.half = rtt_ms / 2000.0
        self.rtt = rtt_ms / 1000.0
        rate = mbit * 1e6 / 8 if shaped else 0
        self.down, self.up = Link(rate), Link(rate)
        self.shaped = shaped
        self.connections = 0
        self.loop = asyncio.new_event_loop()
        sock = socket.socket()
        sock.bind(("127.0.0.1", 0))
        self.port = sock.getsockname()[1]
        self.sock = sock
        ready = threading.Event()
        self.thread = threading.Thread(target=self._run, args=(ready,), daemon=True)
        self.thread.start()
        ready.wait()

    def _run(self, ready):
        asyncio.set_event_loop(self.loop)

        async def start():
            self.server = await asyncio.start_server(self._conn, sock=self.sock, limit=1 << 20)

        self.loop.run_until_complete(start())
        ready.set()
        self.loop.run_forever()

    async def _pump(self, reader, pipe):
        try:
            while True:
                data = await reader.read(PIECE * 4)
                if not data:
                    break
                await pipe.send(data)
        except (ConnectionError, OSError):
            pass
        pipe.finish()

    async def _conn(self, creader, cwriter):
        self.connections += 1
        # The handshake: the client's first byte leaves one round trip after it connected.
        not_before = self.loop.time() + (self.rtt if self.shaped else 0)
        try:
            sreader, swriter = await asyncio.open_connection("127.0.0.1", self.upstream, limit=1 << 20)
        except OSError:
            cwriter.close()
            return
        for w in (cwriter, swriter):
            s = w.get_extra_info("socket")
            if s is not None:
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        up = Pipe(self.loop, self.up, self.half, not_before, swriter, self.shaped)
        down = Pipe(self.loop, self.down, self.half, not_before, cwriter, self.shaped)
        try:
            await asyncio.gather(self._pump(creader, up), up.deliver(), self._pump(sreader, down), down.deliver())
        except asyncio.CancelledError:
            pass  # the proxy stops
        for w in (cwriter, swriter):
            try:
                w.close()
            except OSError:
                pass

    def stop(self):
        async def halt():
            self.server.close()
            tasks = [t for t in asyncio.all_tasks() if t is not asyncio.current_task()]
            for t in tasks:
                t.cancel()
            await asyncio.gather(*tasks, return_exceptions=True)
            self.loop.stop()

        asyncio.run_coroutine_threadsafe(halt(), self.loop)
        self.thread.join(timeout=5)


def self_check(curl_url_for, upstream_port, big_path, big_size, small_path, rtt_ms, mbit, run):
    """Checks the simulation and returns (ok, lines): with no delay the proxy is far faster than
    the link; a small request costs two round trips on a new connection and one on an open one;
    a large body arrives at about the link's rate."""
    lines, ok = [], True
    free = WanProxy(upstream_port, shaped=False)
    try:
        t = run(["curl", "-s", "-f", "-o", "/dev/null", curl_url_for(free.port, big_path)])
        rate = big_size * 8 / t / 1e6
        good = rate >= 4 * mbit
        ok &= good
        lines.append(f"  no delay: {big_size >> 20} MiB at {rate:.0f} Mbit/s (>= {4 * mbit} Mbit/s: {'ok' if good else 'MISSED'})")
    finally:
        free.stop()
    link = WanProxy(upstream_port, rtt_ms=rtt_ms, mbit=mbit)
    try:
        out = run(["curl", "-s", "-f", "-o", "/dev/null", "-w", "%{time_total}\\n", curl_url_for(link.port, small_path),
                   "-o", "/dev/null", curl_url_for(link.port, small_path)], capture=True)
        first, second = (float(x) * 1000 for x in out.split())
        good = 1.8 * rtt_ms <= first <= 2.6 * rtt_ms and 0.9 * rtt_ms <= second <= 1.5 * rtt_ms
        ok &= good
        lines.append(f"  small request: new connection {first:.0f} ms (2 RTT = {2 * rtt_ms} ms), open connection "
                     f"{second:.0f} ms (1 RTT = {rtt_ms} ms): {'ok' if good else 'MISSED'}")
        t = run(["curl", "-s", "-f", "-o", "/dev/null", curl_url_for(link.port, big_path)])
        rate = big_size * 8 / t / 1e6
        good = 0.75 * mbit <= rate <= 1.02 * mbit
        ok &= good
        lines.append(f"  {big_size >> 20} MiB over one connection: {rate:.1f} Mbit/s (link {mbit} Mbit/s): "
                     f"{'ok' if good else 'MISSED'}")
    finally:
        link.stop()
    return ok, lines
