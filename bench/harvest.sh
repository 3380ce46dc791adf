#!/usr/bin/env bash
# Harvest benchmark: a generated site served by nginx on 127.0.0.1, harvested in
# the same run by `lumigrab-cli grab` and by wget and HTTrack, once directly on
# loopback and once through a small forwarder that adds a delay to every
# connection set-up and every response (on the internet latency, not the CPU,
# decides how long a harvest takes); then over TLS (a certificate of the
# script's own authority, HTTP/2 offered) with ours on HTTP/2, ours forced to
# HTTP/1.1 and wget. Every harvest runs REPS times; prints the medians of pages
# fetched, files saved, wall time, CPU time and peak memory, and the ratios.
# Last, a hostile server sends a file that never ends at full speed: our peak
# memory above idle and how long Ctrl+C takes to end the run.
#
# The site is exactly three links deep (start page, then BRANCH pages per page),
# every page shows PICS pictures, so crawl depth 3 (wget -l 4, one more for the
# pictures of the deepest pages) takes in everything, and every tool has the same
# work to do.
#
#   SIZES      branching factors of the sites (default "6 10": 259 and 1111 pages)
#   PICS       pictures per page (default 3)
#   DELAY_MS   delay of the forwarder (default 20). The latency comes from a forwarder rather than
#              netem on lo: lo is shared with everything else on the machine.
#   BUILD_DIR  build folder for a release lumigrab-cli (default build-harvest)
#   LUMIGRAB_CLI  use this binary instead of building one
#   PEERS      peers to run (default "lumigrab-nr lumigrab-na wget httrack"; over TLS only wget).
#              lumigrab-nr is ours with --no-robots, lumigrab-na ours with --no-archive: their ratios
#              are what robots.txt and the archive (with hashing) cost.
#   REPS       runs of each harvest, medians reported (default 3)
#   DELAYED_SIZES  sizes harvested through the forwarder (default: the first of SIZES)
#   TLS        1 to run the TLS harvests (default 1)
#   FLOOD      1 to run the endless-file check (default 1)
#   LUMIGRAB_ARGS  further options of our harvests, e.g. "--no-robots" to see what robots.txt costs
set -euo pipefail
cd "$(dirname "$0")/.."

sizes=${SIZES:-"6 10"}
pics=${PICS:-3}
delay_ms=${DELAY_MS:-20}
build_dir=${BUILD_DIR:-build-harvest}
peers=${PEERS:-"lumigrab-nr lumigrab-na wget httrack"}
reps=${REPS:-3}
delayed_sizes=${DELAYED_SIZES:-${sizes%% *}}
tls=${TLS:-1}
flood=${FLOOD:-1}
read -r -a extra_args <<<"${LUMIGRAB_ARGS:-}"

scripts/install-deps nginx-light httrack wget time python3 openssl

cli=${LUMIGRAB_CLI:-}
if [ -z "$cli" ]; then
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIGRAB_TESTS=OFF "${launcher[@]}" >/dev/null
    cmake --build "$build_dir" --target lumigrab-cli -j2 >/dev/null
    cli=$build_dir/bin/lumigrab-cli
fi
cli=$(realpath "$cli")

work=$(mktemp -d)
nginx_pid=""
proxy_pid=""
tls_proxy_pid=""
flood_pid=""
cleanup() {
    [ -n "$proxy_pid" ] && kill "$proxy_pid" 2>/dev/null || true
    [ -n "$tls_proxy_pid" ] && kill "$tls_proxy_pid" 2>/dev/null || true
    [ -n "$flood_pid" ] && kill "$flood_pid" 2>/dev/null || true
    if [ -f "$work/nginx.pid" ]; then
        kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap "exit 130" INT TERM

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# --- the sites ---------------------------------------------------------------
python3 - "$work/site" "$pics" $sizes <<'EOF'
import os, struct, sys, zlib

root, pics, sizes = sys.argv[1], int(sys.argv[2]), [int(s) for s in sys.argv[3:]]

def png(width, height):
    rows = b''.join(b'\0' + bytes(((x * 5 + y * 3) ^ (x * y)) & 0xff for x in range(width * 3)) for y in range(height))
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(rows, 6)) + chunk(b'IEND', b''))

os.makedirs(root)
picture = png(240, 180)

# Every picture is the same image with a comment of its own: distinct files, as
# on a real site (identical content would be saved once by a download archive).
def distinct(name):
    chunk = b'tEXt', b'Comment\0' + name.encode()
    data = chunk[0] + chunk[1]
    return (picture[:-12] + struct.pack('>I', len(chunk[1])) + data
            + struct.pack('>I', zlib.crc32(data) & 0xffffffff) + picture[-12:])

for branch in sizes:
    site = os.path.join(root, 's%d' % branch)
    os.makedirs(os.path.join(site, 'img'))
    pages = 0
    def page(name, depth, title):
        global pages
        pages += 1
        children = [] if depth == 3 else ['%s_%d' % (name, i) for i in range(branch)]
        html = ['<html><head><title>%s</title></head><body><h1>%s</h1>' % (title, title)]
        for c in children:
            html.append('<p><a href="%s.html">Gallery %s</a></p>' % (c, c))
        for k in range(pics):
            img = 'img/%s_%d.png' % (name, k)
            with open(os.path.join(site, img), 'wb') as f:
                f.write(distinct('s%d/%s' % (branch, img)))
            html.append('<a href="%s"><img src="%s" alt="picture %d"></a>' % (img, img, k))
        html.append('<p><a href="index.html">Home</a></p></body></html>\n')
        with open(os.path.join(site, name + '.html'), 'w') as f:
            f.write('\n'.join(html))
        for c in children:
            page(c, depth + 1, 'Gallery ' + c)
    page('index', 0, 'Start')
    print('site s%d: %d pages, %d pictures' % (branch, pages, pages * pics))
EOF

# --- nginx, non-root, everything in the work folder ---------------------------
# Started as root, nginx serves through an unprivileged worker: let it read the site.
chmod -R a+rX "$work"
port=$(free_port)
tls_port=$(free_port)
mkdir -p "$work/nginx-tmp"
# The script's own certificate authority and a certificate for 127.0.0.1.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/ca.key" -out "$work/ca.pem" -days 2 \
    -subj "/CN=harvest benchmark authority" -addext "basicConstraints=critical,CA:TRUE" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout "$work/server.key" -out "$work/server.csr" -subj "/CN=127.0.0.1" \
    2>/dev/null
printf "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n" >"$work/ext.cnf"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
    -out "$work/server.pem" -days 2 -extfile "$work/ext.cnf" 2>/dev/null
cat >"$work/nginx.conf" <<EOF
worker_processes 1;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
daemon on;
events { worker_connections 1024; }
http {
    access_log $work/access.log;
    client_body_temp_path $work/nginx-tmp;
    proxy_temp_path $work/nginx-tmp;
    fastcgi_temp_path $work/nginx-tmp;
    uwsgi_temp_path $work/nginx-tmp;
    scgi_temp_path $work/nginx-tmp;
    types { text/html html; image/png png; }
    sendfile on;
    keepalive_requests 100000;
    server {
        listen 127.0.0.1:$port;
        root $work/site;
    }
    server {
        listen 127.0.0.1:$tls_port ssl http2;
        ssl_certificate $work/server.pem;
        ssl_certificate_key $work/server.key;
        root $work/site;
    }
}
EOF
nginx -c "$work/nginx.conf" -p "$work" -e "$work/nginx-error.log" 2>/dev/null
for _ in $(seq 50); do [ -f "$work/nginx.pid" ] && break; sleep 0.1; done
touch "$work/access.log"

# --- the delaying forwarder ---------------------------------------------------
cat >"$work/delay.py" <<'EOF'
# Forwards TCP to 127.0.0.1:target, waiting `delay` ms before each connection is
# set up and before the first bytes of each response (a response starts when
# the server answers after the client has sent something).
import asyncio, sys

listen, target, delay = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]) / 1000.0

async def handle(client_r, client_w):
    await asyncio.sleep(delay)
    try:
        server_r, server_w = await asyncio.open_connection('127.0.0.1', target)
    except OSError:
        client_w.close()
        return
    asked = asyncio.Event()

    async def up():
        try:
            while data := await client_r.read(65536):
                asked.set()
                server_w.write(data)
                await server_w.drain()
        except (ConnectionError, OSError):
            pass
        finally:
            try:
                server_w.write_eof()
            except (ConnectionError, OSError, RuntimeError):
                pass

    async def down():
        try:
            while data := await server_r.read(65536):
                if asked.is_set():
                    asked.clear()
                    await asyncio.sleep(delay)
                client_w.write(data)
                await client_w.drain()
        except (ConnectionError, OSError):
            pass
        finally:
            client_w.close()

    await asyncio.gather(up(), down())
    server_w.close()

async def main():
    server = await asyncio.start_server(handle, '127.0.0.1', listen, backlog=512)
    async with server:
        await server.serve_forever()

asyncio.run(main())
EOF
proxy_port=$(free_port)
python3 "$work/delay.py" "$proxy_port" "$port" "$delay_ms" &
proxy_pid=$!
tls_proxy_port=$(free_port)
python3 "$work/delay.py" "$tls_proxy_port" "$tls_port" "$delay_ms" &
tls_proxy_pid=$!
wait_port() { # a server started in the background takes its time on a busy machine
    for _ in $(seq 100); do (: >"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return; sleep 0.1; done
}
wait_port "$proxy_port"
wait_port "$tls_proxy_port"

# --- one harvest ---------------------------------------------------------------
# run TOOL MODE SIZE: prints one result line "tool mode size pages files requests wall cpu rssKB".
# MODE: direct, delayed, tls, tls-delayed; TOOL: lumigrab, lumigrab-h1 (never HTTP/2), wget, httrack.
run() {
    local tool=$1 mode=$2 size=$3
    local p=$port scheme=http
    case $mode in
    delayed) p=$proxy_port ;;
    tls) p=$tls_port scheme=https ;;
    tls-delayed) p=$tls_proxy_port scheme=https ;;
    esac
    local url="$scheme://127.0.0.1:$p/s$size/index.html"
    local out="$work/out-$tool"
    rm -rf "$out"
    mkdir -p "$out"
    local before
    before=$(wc -l <"$work/access.log")
    local cmd
    case $tool in
    lumigrab) cmd=("$cli" grab "$url" --out "$out" --depth 3 --quiet --report "$work/report.json"
        --ca-file "$work/ca.pem" "${extra_args[@]}") ;;
    lumigrab-nr) cmd=("$cli" grab "$url" --out "$out" --depth 3 --quiet --report "$work/report.json"
        --ca-file "$work/ca.pem" --no-robots "${extra_args[@]}") ;;
    lumigrab-na) cmd=("$cli" grab "$url" --out "$out" --depth 3 --quiet --report "$work/report.json"
        --ca-file "$work/ca.pem" --no-archive "${extra_args[@]}") ;;
    lumigrab-h1) cmd=("$cli" grab "$url" --out "$out" --depth 3 --quiet --report "$work/report.json"
        --ca-file "$work/ca.pem" --http1.1 "${extra_args[@]}") ;;
    wget) cmd=(wget -r -l 4 -A jpg,jpeg,png,gif -nd -q -P "$out" --ca-certificate="$work/ca.pem" "$url") ;;
    # Eight connections with keep-alive and without the built-in rate limits: the peer at its fastest.
    # (Its default pacing is about one request per second; both limits must be switched off by name.)
    httrack) cmd=(httrack "$url" -O "$out" -r5 -c8 --disable-security-limits --max-rate=0 --connection-per-second=0
        --keep-alive -q -%v0 -s0) ;;
    esac
    XDG_CONFIG_HOME="$work/config" timeout 1800 /usr/bin/time -v -o "$work/time.txt" "${cmd[@]}" \
        >"$work/$tool.log" 2>&1 </dev/null || true
    local pages files
    pages=$(tail -n +"$((before + 1))" "$work/access.log" | grep -c '"GET [^ ]*\.html' || true)
    files=$(find "$out" -name '*.png' | wc -l)
    local wall user sys rss
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,t,":"); s=0; for(i=1;i<=n;i++) s=s*60+t[i]; print s}' "$work/time.txt")
    user=$(awk -F': ' '/User time/ {print $2}' "$work/time.txt")
    sys=$(awk -F': ' '/System time/ {print $2}' "$work/time.txt")
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
    local requests
    requests=$(tail -n +"$((before + 1))" "$work/access.log" | wc -l)
    echo "$tool $mode s$size $pages $files $requests $wall $(awk -v u="$user" -v s="$sys" "BEGIN {print u + s}") $rss"
}

results=$work/results.txt
: >"$results"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
harvest() { # MODE SIZE TOOLS...
    local mode=$1 size=$2
    shift 2
    for _ in $(seq "$reps"); do
        for tool in "$@"; do
            line=$(run "$tool" "$mode" "$size")
            echo "$line" | tee -a "$results" >&2
        done
    done
}
for size in $sizes; do
    harvest direct "$size" lumigrab $peers
done
for size in $delayed_sizes; do
    harvest delayed "$size" lumigrab $peers
done
if [ "$tls" = 1 ]; then
    for size in $sizes; do
        harvest tls "$size" lumigrab lumigrab-h1 wget
    done
    for size in $delayed_sizes; do
        harvest tls-delayed "$size" lumigrab lumigrab-h1 wget
    done
fi

# --- a hostile server: one file that never ends, at full speed ----------------
cat >"$work/flood.py" <<'EOF'
# Answers /index.html with a page linking /endless.png, and anything else with a
# body that never ends, as fast as the socket takes it (each connection ends
# after 60 s at the latest).
import socket, sys, threading, time
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(('127.0.0.1', int(sys.argv[1])))
listener.listen(16)
chunk = b'\xff' * (1 << 20)
def serve(conn):
    try:
        request = b''
        while b'\r\n\r\n' not in request:
            data = conn.recv(4096)
            if not data:
                return
            request += data
        if request.startswith(b'GET /index.html'):
            body = b'<html><title>flood</title><img src="/endless.png"></html>'
            conn.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: %d\r\n\r\n' % len(body)
                         + body)
            return
        conn.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n')
        end = time.time() + 60
        while time.time() < end:
            conn.sendall(chunk)
    except OSError:
        pass
    finally:
        conn.close()
while True:
    c, _ = listener.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
EOF
flood_port=$(free_port)
python3 "$work/flood.py" "$flood_port" &
flood_pid=$!
wait_port "$flood_port"
# One run against the flood: prints "idleKB peakKB interruptMs".
flood() {
    local out="$work/out-flood"
    rm -rf "$out"
    mkdir -p "$out"
    XDG_CONFIG_HOME="$work/config" "$cli" grab "http://127.0.0.1:$flood_port/index.html" --out "$out" --quiet \
        --report "$work/flood.json" >/dev/null 2>&1 &
    local pid=$! peak=0 rss idle
    sleep 0.2
    idle=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null)
    for _ in $(seq 50); do # five seconds of flood
        rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null)
        [ "${rss:-0}" -gt "$peak" ] && peak=$rss
        sleep 0.1
    done
    local start end
    start=$(date +%s%N)
    kill -INT "$pid"
    wait "$pid" || true
    end=$(date +%s%N)
    echo "${idle:-0} $peak $(((end - start) / 1000000))"
}
flood_results=$work/flood.txt
: >"$flood_results"
if [ "$flood" = 1 ]; then
    for _ in $(seq "$reps"); do
        flood | tee -a "$flood_results" >&2
    done
fi
kill "$flood_pid" 2>/dev/null || true
flood_pid=""

load_after=$(cut -d' ' -f1-3 /proc/loadavg)
echo "load average (1, 5, 15 min) before the harvests: $load_before; after: $load_after ($(nproc) processors)"

python3 - "$results" "$delay_ms" "$flood_results" <<'EOF'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
delay = sys.argv[2]
runs = {}
for tool, mode, site, pages, files, requests, wall, cpu, rss in rows:
    runs.setdefault((tool, mode, site), []).append(
        (int(pages), int(files), int(requests), float(wall), float(cpu), int(rss)))
med = statistics.median
data = {key: tuple(med([v[i] for v in values]) for i in range(6)) + (len(values),) for key, values in runs.items()}
print()
print('medians of %d run(s) each' % max(v[6] for v in data.values()))
print('%-12s %-12s %-5s %7s %7s %8s %9s %9s %12s %9s' % ('tool', 'mode', 'site', 'pages', 'files', 'requests',
      'wall s', 'cpu s', 'cpu/req ms', 'peak MB'))
for (tool, mode, site), (pages, files, requests, wall, cpu, rss, n) in data.items():
    per = 1000.0 * cpu / requests if requests else float('nan')
    print('%-12s %-12s %-5s %7d %7d %8d %9.2f %9.2f %12.3f %9.1f' % (tool, mode, site, pages, files, requests, wall,
          cpu, per, rss / 1024.0))
print()
print('ratios lumigrab / peer (wall time; cpu time per request; peak memory); delayed modes add %s ms' % delay)
goals = {'direct': '(goal: wall <= 0.80x, cpu/request <= 1.00x)', 'delayed': '(goal: wall <= 0.30x)'}
for (tool, mode, site), (pages, files, requests, wall, cpu, rss, n) in data.items():
    if tool == 'lumigrab':
        continue
    ours = data.get(('lumigrab', mode, site))
    if not ours:
        continue
    wall_ratio = ours[3] / wall if wall else float('nan')
    cpu_ratio = (ours[4] / ours[2]) / (cpu / requests) if cpu and requests and ours[2] else float('nan')
    note = goals.get(mode, '') if tool == 'wget' else ''
    print('  %-12s %-12s %-5s wall %.2fx  cpu/request %.2fx  peak memory %.2fx  %s' % (tool, mode, site, wall_ratio,
          cpu_ratio, ours[5] / rss if rss else float('nan'), note))
print()
print('what robots.txt and the archive cost: wall time of the default harvest over the one without them')
for (tool, mode, site), values in data.items():
    if tool not in ('lumigrab-nr', 'lumigrab-na'):
        continue
    ours = data.get(('lumigrab', mode, site))
    if not ours or not values[3]:
        continue
    what = 'robots.txt' if tool == 'lumigrab-nr' else 'archive   '
    print('  %s %-12s %-5s wall %+.1f %%  cpu %+.1f %%  (goal: <= 5 %%)' % (what, mode, site,
          100.0 * (ours[3] / values[3] - 1.0), 100.0 * (ours[4] / values[4] - 1.0) if values[4] else float('nan')))
sites = sorted({s for (_, _, s) in data}, key=lambda s: int(s[1:]))
if len(sites) >= 2:
    a, b = sites[0], sites[-1]
    for mode in ('direct', 'tls'):
        if ('lumigrab', mode, a) in data and ('lumigrab', mode, b) in data:
            print('  lumigrab peak memory %s -> %s (%s): %.1f MB -> %.1f MB' % (a, b, mode,
                  data[('lumigrab', mode, a)][5] / 1024.0, data[('lumigrab', mode, b)][5] / 1024.0))
flood = [[int(x) for x in l.split()] for l in open(sys.argv[3]) if l.strip()]
if flood:
    print()
    print('endless file at full speed (median of %d): memory above idle %.1f MB (goal < 100 MB), '
          'Ctrl+C to exit %d ms (goal < 1000 ms)' % (len(flood), med([(p - i) / 1024.0 for i, p, _ in flood]),
                                                       med([ms for _, _, ms in flood])))
EOF
