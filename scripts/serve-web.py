#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Serves the page's folder (make web builds it in build-web/site) on localhost,
# as any static server would: no special headers, the wasm with its own type.
#
#   scripts/serve-web.py [FOLDER] [--port N]
import argparse
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript'}

    isolate = True

    def end_headers(self):
        # A page that changed under the same name is fetched again.
        self.send_header('Cache-Control', 'no-cache')
        # Cross-origin isolation, which lets the page's clock run at 5 us rather
        # than 100 us (the card's timing is read from it).
        if self.isolate:
            self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
            self.send_header('Cross-Origin-Embedder-Policy', 'require-corp')
        super().end_headers()

    def log_message(self, format, *args):
        pass


def main():
    parser = argparse.ArgumentParser(description='Serve the vuly page on localhost.')
    parser.add_argument('folder', nargs='?', default='build-web/site')
    parser.add_argument('--port', type=int, default=8023)
    parser.add_argument('--bind', default='127.0.0.1')
    parser.add_argument('--plain', action='store_true',
                        help='no special headers, as a plain static server sends')
    args = parser.parse_args()
    Handler.isolate = not args.plain
    handler = functools.partial(Handler, directory=args.folder)
    with http.server.ThreadingHTTPServer((args.bind, args.port), handler) as server:
        print(f'vuly: serving {args.folder} at http://localhost:{server.server_address[1]}/', flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == '__main__':
    sys.exit(main())
