"""A real SMTP server on loopback for the e-mail tests (aiosmtpd, run with /usr/bin/python3).

servidor_smtp.py OUT [--auth USER PASS --cert CERT --key KEY]

Listens on 127.0.0.1 on a free port and prints that port on the first line of its output.
Each message taken is written to OUT/<n>/: envelope.json (sender and recipients, headers
decoded, the text and HTML bodies) and each attachment decoded under its file name, so a test
can compare them byte by byte. With --auth the server offers STARTTLS with the given
certificate and takes a message only after a login with that user and password.
"""
import asyncio
import email
import email.policy
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Guarda:
    def __init__(self, carpeta):
        self.carpeta = carpeta
        self.n = 0

    async def handle_DATA(self, server, session, envelope):
        self.n += 1
        destino = os.path.join(self.carpeta, str(self.n))
        os.makedirs(destino + ".tmp")
        msg = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        datos = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "from": str(msg["From"] or ""),
            "to": str(msg["To"] or ""),
            "cc": str(msg["Cc"] or ""),
            "bcc": str(msg["Bcc"] or ""),
            "reply_to": str(msg["Reply-To"] or ""),
            "subject": str(msg["Subject"] or ""),
            "text": "",
            "html": "",
            "attachments": [],
        }
        for parte in msg.walk():
            if parte.is_multipart():
                continue
            nombre = parte.get_filename()
            if nombre:
                with open(os.path.join(destino + ".tmp", "adjunto_" + os.path.basename(nombre)), "wb") as f:
                    f.write(parte.get_payload(decode=True))
                datos["attachments"].append(nombre)
            elif parte.get_content_type() == "text/plain":
                datos["text"] = parte.get_content()
            elif parte.get_content_type() == "text/html":
                datos["html"] = parte.get_content()
        with open(os.path.join(destino + ".tmp", "envelope.json"), "w", encoding="utf-8") as f:
            json.dump(datos, f, ensure_ascii=False)
        os.rename(destino + ".tmp", destino)
        return "250 Message accepted for delivery"


async def principal():
    carpeta = sys.argv[1]
    args = sys.argv[2:]
    opciones = {}
    if args and args[0] == "--auth":
        usuario, clave = args[1].encode(), args[2].encode()
        contexto = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        contexto.load_cert_chain(args[4], args[6])

        def autentica(server, session, envelope, mechanism, auth_data):
            ok = isinstance(auth_data, LoginPassword) and auth_data.login == usuario and auth_data.password == clave
            return AuthResult(success=ok, handled=False)

        opciones = dict(tls_context=contexto, auth_required=True, auth_require_tls=True, authenticator=autentica)
    guarda = Guarda(carpeta)
    loop = asyncio.get_running_loop()
    servidor = await loop.create_server(lambda: SMTP(guarda, hostname="localhost", **opciones), "127.0.0.1", 0)
    print(servidor.sockets[0].getsockname()[1], flush=True)
    await servidor.serve_forever()


asyncio.run(principal())
