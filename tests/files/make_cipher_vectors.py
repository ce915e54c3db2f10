#!/usr/bin/env python3
"""Computes the pinned vectors of SecurityUtilsTest.cpp without the C++ code.

The key and IV come from hashlib; the cipher text comes from the openssl command line, so a
fault in the C++ derivation or cipher call cannot hide in both places at once.
Usage: python3 tests/files/make_cipher_vectors.py
"""
import base64
import hashlib
import subprocess

PASSWORD = b"Tm9yZGljUGluZQ"
SALT = bytes.fromhex("5c13a70e923bd46108ef257ac9")


def sha1(data: bytes) -> bytes:
    return hashlib.sha1(data).digest()


def derive(password: bytes, salt: bytes):
    base = sha1(password + salt)
    for _ in range(98):
        base = sha1(base)
    b0 = sha1(base)
    b1 = sha1(b"1" + base)
    b2 = sha1(b"2" + base)
    key = b0 + b1[:12]
    iv = b0[8:16] + b2[:8]
    return key, iv


def openssl_encrypt(cipher: str, data: bytes, key: bytes, iv: bytes) -> bytes:
    return subprocess.run(
        ["openssl", "enc", "-" + cipher, "-K", key.hex(), "-iv", iv.hex(), "-nosalt"],
        input=data, capture_output=True, check=True).stdout


def encrypt_base64(text: str, key: bytes, iv: bytes) -> str:
    out = openssl_encrypt("aes-256-cbc", text.encode("utf-8"), key, iv)
    return base64.b64encode(out).decode("ascii")


TEXTS = ["", "1.0.3", "0123456789abcdef", "Olá, coração! 鳥 🐦", "42"]

if __name__ == "__main__":
    key, iv = derive(PASSWORD, SALT)
    print("default key", key.hex())
    print("default iv ", iv.hex())
    for text in TEXTS:
        print(repr(text), len(text.encode("utf-8")), encrypt_base64(text, key, iv))
    other_key, other_iv = derive(b"AnotherPasswd!", SALT)
    print("other key", other_key.hex())
    print("other iv ", other_iv.hex())
    print("other '1.0.3'", encrypt_base64("1.0.3", other_key, other_iv))
    # The given-key form picks AES-128 or AES-192 from the key length.
    iv = bytes(range(15, -1, -1))
    for cipher, key in (("aes-128-cbc", bytes(range(16))), ("aes-192-cbc", bytes(range(24)))):
        print(cipher, "'version'", openssl_encrypt(cipher, b"version", key, iv).hex())
