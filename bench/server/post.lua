-- wrk: posts the form bodies of a file (one a line, made by make_posts.py)
-- over keep-alive connections, each thread its own share of the lines, each
-- body once while the lines last. Environment: HSCORE_BENCH_BODIES (the
-- file), HSCORE_BENCH_PATH (the post path with its query), HSCORE_BENCH_SHARE
-- and HSCORE_BENCH_SHARES (this wrk's share of the file, when several wrk
-- post the same file to several servers), HSCORE_BENCH_SKIP (the lines that
-- an earlier load posted already, left out so that every post is new).
local threads = {}
local counter = 0

function setup(thread)
    thread:set("id", counter)
    counter = counter + 1
    table.insert(threads, thread)
end

function init(args)
    local file = os.getenv("HSCORE_BENCH_BODIES")
    local share = tonumber(os.getenv("HSCORE_BENCH_SHARE") or "0")
    local shares = tonumber(os.getenv("HSCORE_BENCH_SHARES") or "1")
    local nthreads = tonumber(os.getenv("HSCORE_BENCH_THREADS") or "1")
    path = os.getenv("HSCORE_BENCH_PATH")
    bodies = {}
    local line_number = 0
    local slot = share * nthreads + id
    local slots = shares * nthreads
    local skip = tonumber(os.getenv("HSCORE_BENCH_SKIP") or "0")
    for line in io.lines(file) do
        if line_number >= skip and line_number % slots == slot then
            table.insert(bodies, line)
        end
        line_number = line_number + 1
    end
    next_body = 1
    headers = {["Content-Type"] = "application/x-www-form-urlencoded"}
end

function request()
    local body = bodies[next_body]
    next_body = next_body + 1
    if next_body > #bodies then next_body = 1 end
    return wrk.format("POST", path, headers, body)
end

function done(summary, latency, requests)
    io.write(string.format("non_2xx %d\n", summary.errors.status))
end
