#!/usr/bin/env python3
"""A backend's event socket at full tilt, for bench/in_window.py: serves /ws/events on a free
loopback port (printed first) and pushes RATE events per second (default 10000) to every socket
until it closes, each a JSON event of the size the backend's live events have."""
import asyncio
import json
import sys
import time

from aiohttp import web

RATE = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
TICK = 0.01


async def events(request):
    ws = web.WebSocketResponse()
    await ws.prepare(request)
    start = time.monotonic()
    sent = 0
    try:
        while not ws.closed:
            # Catches up with the rate after a slow tick instead of drifting below it.
            due = int((time.monotonic() - start) * RATE)
            while sent < due and not ws.closed:
                await ws.send_str(json.dumps({
                    "type": "agent_progress",
                    "data": {"seq": sent, "workspace": "bench", "stage": "thinking",
                             "text": "step %d of a long task, still going" % sent},
                }))
                sent += 1
            await asyncio.sleep(TICK)
    except (ConnectionResetError, asyncio.CancelledError):
        pass
    return ws


async def main():
    app = web.Application()
    app.router.add_get("/ws/events", events)
    runner = web.AppRunner(app)
    await runner.setup()
    site = web.TCPSite(runner, "127.0.0.1", 0)
    await site.start()
    print(site._server.sockets[0].getsockname()[1], flush=True)
    await asyncio.Event().wait()


if __name__ == "__main__":
    asyncio.run(main())
