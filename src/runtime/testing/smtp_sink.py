#!/usr/bin/python3
"""An SMTP server for tests, on 127.0.0.1 only.

It prints "listening on 127.0.0.1:PORT" once it accepts connections, then
stores every message it accepts in the --store folder: N.eml (the data as
received), N.attK (each attachment, decoded) and N.json (envelope and what
Python's e-mail parser read from the data), the .json last, so a reader that
sees it sees the whole message. It ends on SIGTERM or when its standard input
reaches end of file (the test that started it has gone).

Switches: --refuse ADDRESS (that recipient gets 550; repeatable), --auth
USER:PASSWORD (AUTH required, without TLS, as on loopback), --hang-up-after-data
(the connection is closed after the data, before any reply), --discard
(messages are accepted and not stored).
"""

import argparse
import asyncio
import email
import email.policy
import json
import os
import signal
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Sink:
    def __init__(self, args):
        self.args = args
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.args.refuse:
            return f"550 5.1.1 <{address}>: Recipient address rejected"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.args.hang_up_after_data:
            server.transport.close()
            return "250 OK"  # never reaches the client: the transport is closed
        if not self.args.discard:
            self.count += 1
            self.store(self.count, session, envelope)
        return "250 OK"

    def store(self, number, session, envelope):
        folder = self.args.store
        raw = envelope.original_content
        with open(os.path.join(folder, f"{number}.eml"), "wb") as out:
            out.write(raw)
        message = email.message_from_bytes(raw, policy=email.policy.default)
        header_block = raw.split(b"\r\n\r\n", 1)[0]
        lines = raw.split(b"\r\n")
        summary = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            "auth_login": login_of(session),
            "headers": [[name, str(value)] for name, value in message.items()],
            "raw_headers": header_block.decode("latin-1"),
            "content_type": message.get_content_type(),
            "longest_line": max(len(line) for line in lines),
            "bare_line_break": b"\n" in raw.replace(b"\r\n", b"") or b"\r" in raw.replace(b"\r\n", b""),
            "eight_bit_header": any(byte > 127 for byte in header_block),
            "defects": defects_of(message),
            "body": None,
            "attachments": [],
        }
        body = message.get_body(preferencelist=("plain",))
        if body is not None:
            summary["body"] = body.get_content()
        for index, part in enumerate(message.iter_attachments(), start=1):
            name = f"{number}.att{index}"
            data = part.get_payload(decode=True) or b""
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)
            summary["attachments"].append({
                "filename": part.get_filename(),
                "content_type": part.get_content_type(),
                "file": name,
            })
        temporary = os.path.join(folder, f"{number}.json.tmp")
        with open(temporary, "w", encoding="utf-8") as out:
            json.dump(summary, out)
        os.rename(temporary, os.path.join(folder, f"{number}.json"))


def login_of(session):
    data = session.auth_data
    if isinstance(data, LoginPassword):
        return data.login.decode("utf-8", "replace")
    return None


def defects_of(message):
    found = []
    for part in message.walk():
        found.extend(type(defect).__name__ for defect in part.defects)
        for value in part.values():
            found.extend(type(defect).__name__ for defect in getattr(value, "defects", ()))
    return found


def make_authenticator(user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == user.encode() and auth_data.password == password.encode())
        if ok:
            return AuthResult(success=True, auth_data=auth_data)
        return AuthResult(success=False, handled=False)  # answered 535
    return authenticate


async def serve(args):
    loop = asyncio.get_running_loop()
    handler = Sink(args)
    options = {"hostname": "sink.localhost", "data_size_limit": None}
    if args.auth:
        user, _, password = args.auth.partition(":")
        options.update(auth_required=True, auth_require_tls=False,
                       authenticator=make_authenticator(user, password))
    server = await loop.create_server(lambda: SMTP(handler, **options), "127.0.0.1", 0)
    port = server.sockets[0].getsockname()[1]
    print(f"listening on 127.0.0.1:{port}", flush=True)

    stop = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, stop.set)

    def stdin_readable():
        if not os.read(sys.stdin.fileno(), 4096):
            loop.remove_reader(sys.stdin.fileno())
            stop.set()
    loop.add_reader(sys.stdin.fileno(), stdin_readable)

    await stop.wait()
    server.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--store", default=None)
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--auth", default="")
    parser.add_argument("--hang-up-after-data", action="store_true")
    parser.add_argument("--discard", action="store_true")
    args = parser.parse_args()
    if not args.discard and not args.store:
        parser.error("--store is needed unless --discard is given")
    asyncio.run(serve(args))


if __name__ == "__main__":
    main()
