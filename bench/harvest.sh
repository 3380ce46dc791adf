#!/usr/bin/env bash
# Harvest benchmark: a generated site served by nginx on 127.0.0.1, harvested in
# the same run by `lumigrab-cli grab` and by wget and HTTrack, once directly on
# loopback and once through a small forwarder that adds a delay to every
# connection set-up and every response (on the internet latency, not the CPU,
# decides how long a harvest takes). Prints pages fetched, files saved, wall
# time, CPU time, peak memory and the ratios to each peer.
#
# The site is exactly three links deep (start page, then BRANCH pages per page),
# every page shows PICS pictures, so crawl depth 3 (wget -l 4, one more for the
# pictures of the deepest pages) takes in everything, and every tool has the same
# work to do.
#
#   SIZES      branching factors of the sites (default "6 10": 259 and 1111 pages)
#   PICS       pictures per page (default 3)
#   DELAY_MS   delay of the forwarder (default 20)
#   BUILD_DIR  build folder for a release lumigrab-cli (default build-harvest)
#   LUMIGRAB_CLI  use this binary instead of building one
#   PEERS      peers to run (default "wget httrack")
set -euo pipefail
cd "$(dirname "$0")/.."

sizes=${SIZES:-"6 10"}
pics=${PICS:-3}
delay_ms=${DELAY_MS:-20}
build_dir=${BUILD_DIR:-build-harvest}
peers=${PEERS:-"wget httrack"}

scripts/install-deps nginx-light httrack wget time python3

cli=${LUMIGRAB_CLI:-}
if [ -z "$cli" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIGRAB_TESTS=OFF >/dev/null
    cmake --build "$build_dir" --target lumigrab-cli -j2 >/dev/null
    cli=$build_dir/bin/lumigrab-cli
fi
cli=$(realpath "$cli")

work=$(mktemp -d)
nginx_pid=""
proxy_pid=""
cleanup() {
    [ -n "$proxy_pid" ] && kill "$proxy_pid" 2>/dev/null || true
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
picture = os.path.join(root, 'picture.png')
with open(picture, 'wb') as f:
    f.write(png(240, 180))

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
            os.link(picture, os.path.join(site, img))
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
mkdir -p "$work/nginx-tmp"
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
sleep 0.5

# --- one harvest ---------------------------------------------------------------
# run TOOL MODE SIZE: prints one result line "tool mode size pages files wall cpu rssKB"
run() {
    local tool=$1 mode=$2 size=$3
    local p=$port
    [ "$mode" = delayed ] && p=$proxy_port
    local url="http://127.0.0.1:$p/s$size/index.html"
    local out="$work/out-$tool"
    rm -rf "$out"
    mkdir -p "$out"
    local before
    before=$(wc -l <"$work/access.log")
    local cmd
    case $tool in
    lumigrab) cmd=("$cli" grab "$url" --out "$out" --depth 3 --quiet --report "$work/report.json") ;;
    wget) cmd=(wget -r -l 4 -A jpg,jpeg,png,gif -nd -q -P "$out" "$url") ;;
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
for size in $sizes; do
    for mode in direct delayed; do
        for tool in lumigrab $peers; do
            line=$(run "$tool" "$mode" "$size")
            echo "$line" | tee -a "$results" >&2
        done
    done
done

python3 - "$results" "$delay_ms" <<'EOF'
import sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
delay = sys.argv[2]
data = {}
print()
print('%-9s %-8s %-5s %7s %7s %8s %9s %9s %12s %9s' % ('tool', 'mode', 'site', 'pages', 'files', 'requests',
      'wall s', 'cpu s', 'cpu/req ms', 'peak MB'))
for tool, mode, site, pages, files, requests, wall, cpu, rss in rows:
    pages, files, requests, wall, cpu, rss = int(pages), int(files), int(requests), float(wall), float(cpu), int(rss)
    data[(tool, mode, site)] = (pages, files, requests, wall, cpu, rss)
    per = 1000.0 * cpu / requests if requests else float('nan')
    print('%-9s %-8s %-5s %7d %7d %8d %9.2f %9.2f %12.3f %9.1f' % (tool, mode, site, pages, files, requests, wall,
          cpu, per, rss / 1024.0))
print()
print('ratios lumigrab / peer (wall time; cpu time per request); delayed mode adds %s ms' % delay)
for (tool, mode, site), (pages, files, requests, wall, cpu, rss) in data.items():
    if tool == 'lumigrab':
        continue
    ours = data.get(('lumigrab', mode, site))
    if not ours:
        continue
    wall_ratio = ours[3] / wall if wall else float('nan')
    cpu_ratio = (ours[4] / ours[2]) / (cpu / requests) if cpu and requests and ours[2] else float('nan')
    print('  %-8s %-8s %-5s wall %.2fx  cpu/request %.2fx  peak memory %.2fx' % (tool, mode, site, wall_ratio,
          cpu_ratio, ours[5] / rss if rss else float('nan')))
sites = sorted({s for (_, _, s) in data}, key=lambda s: int(s[1:]))
if len(sites) >= 2:
    a, b = sites[0], sites[-1]
    for mode in ('direct', 'delayed'):
        if ('lumigrab', mode, a) in data and ('lumigrab', mode, b) in data:
            print('  lumigrab peak memory %s -> %s (%s): %.1f MB -> %.1f MB' % (a, b, mode,
                  data[('lumigrab', mode, a)][5] / 1024.0, data[('lumigrab', mode, b)][5] / 1024.0))
EOF
