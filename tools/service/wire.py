"""XML-RPC on the wire: reading method calls and writing answers.

Written from the protocol rules rather than on top of xmlrpc.server, so the
player's client is tested against a second implementation: answers always
carry explicit element types (`string`, `i4`, `boolean` as "1"/"0"), base64
is broken into 72-character lines, and a call whose single parameter is
empty (`<param/>` or `<param><value/></param>`) counts as a call without
parameters.
"""
import base64
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

I4_MIN = -2**31
I4_MAX = 2**31 - 1


class WireError(Exception):
    """A request that is not a well-formed method call."""


class DateTime:
    """A dateTime.iso8601 value, kept as its text."""

    def __init__(self, text):
        self.text = text

    def __eq__(self, other):
        return isinstance(other, DateTime) and other.text == self.text

    def __repr__(self):
        return "DateTime(%r)" % self.text


# ---- reading a methodCall

def parse_call(body):
    """Returns (method name, list of parameters) of a methodCall document."""
    if b"<!DOCTYPE" in body or b"<!ENTITY" in body:
        # Entity declarations have no place in a call and could expand.
        raise WireError("document type declarations are not accepted")
    try:
        root = ET.fromstring(body)
    except ET.ParseError as e:
        raise WireError("not well-formed: %s" % e)
    if root.tag != "methodCall":
        raise WireError("the document element is not methodCall")
    name = root.findtext("methodName")
    if not name or not name.strip():
        raise WireError("methodName is missing")
    params = []
    for param in root.findall("params/param"):
        value = param.find("value")
        if value is None or (len(value) == 0 and not (value.text or "").strip()):
            continue  # an empty parameter: the caller sent none
        params.append(read_value(value))
    return name.strip(), params


def read_value(value):
    if len(value) == 0:
        return value.text or ""  # untyped text is a string
    node = value[0]
    tag, text = node.tag, node.text or ""
    if tag in ("i4", "int"):
        return _read_int(text)
    if tag == "boolean":
        if text.strip() not in ("0", "1"):
            raise WireError("boolean must be 0 or 1")
        return text.strip() == "1"
    if tag == "string":
        return text
    if tag == "double":
        try:
            return float(text)
        except ValueError:
            raise WireError("bad double %r" % text)
    if tag == "base64":
        try:
            return base64.b64decode("".join(text.split()), validate=True)
        except ValueError:
            raise WireError("bad base64")
    if tag == "dateTime.iso8601":
        return DateTime(text.strip())
    if tag == "array":
        return [read_value(v) for v in node.findall("data/value")]
    if tag == "struct":
        members = {}
        for m in node.findall("member"):
            mname, mvalue = m.find("name"), m.find("value")
            if mname is None or mvalue is None:
                raise WireError("struct member without name or value")
            members.setdefault(mname.text or "", read_value(mvalue))
        return members
    raise WireError("unknown value type %r" % tag)


def _read_int(text):
    try:
        n = int(text.strip())
    except ValueError:
        raise WireError("bad integer %r" % text)
    if not I4_MIN <= n <= I4_MAX:
        raise WireError("integer out of range")
    return n


# ---- writing answers

def dump_value(v, out):
    """Appends the <value> element of v to the list of text pieces out."""
    out.append("<value>")
    if isinstance(v, bool):
        out.append("<boolean>%d</boolean>" % (1 if v else 0))
    elif isinstance(v, int):
        if not I4_MIN <= v <= I4_MAX:
            raise OverflowError("integer does not fit i4")
        out.append("<i4>%d</i4>" % v)
    elif isinstance(v, float):
        out.append("<double>%f</double>" % v)
    elif isinstance(v, str):
        out.append("<string>%s</string>" % escape(v))
    elif isinstance(v, (bytes, bytearray)):
        out.append("<base64>%s</base64>" % encode_base64(bytes(v)))
    elif isinstance(v, DateTime):
        out.append("<dateTime.iso8601>%s</dateTime.iso8601>" % escape(v.text))
    elif isinstance(v, (list, tuple)):
        out.append("<array><data>")
        for item in v:
            dump_value(item, out)
        out.append("</data></array>")
    elif isinstance(v, dict):
        out.append("<struct>")
        for key in sorted(v):
            out.append("<member><name>%s</name>" % escape(key))
            dump_value(v[key], out)
            out.append("</member>")
        out.append("</struct>")
    else:
        raise TypeError("no XML-RPC form for %r" % type(v))
    out.append("</value>")


def encode_base64(data):
    text = base64.b64encode(data).decode("ascii")
    return "".join(text[i:i + 72] + "\n" for i in range(0, len(text), 72))


def value_xml(v):
    out = []
    dump_value(v, out)
    return "".join(out)


RESPONSE_HEAD = "<?xml version='1.0'?>\n<methodResponse>"


def response(v):
    return ("%s<params><param>%s</param></params></methodResponse>\n" %
            (RESPONSE_HEAD, value_xml(v))).encode("utf-8")


def fault_xml(code, text):
    return "<fault>%s</fault>" % value_xml({"faultCode": code, "faultString": text})


def fault(code, text):
    return ("%s%s</methodResponse>\n" % (RESPONSE_HEAD, fault_xml(code, text))).encode("utf-8")


def fault_with_params(code, text, v):
    """A fault that also carries a result: a client must still see the fault."""
    return ("%s%s<params><param>%s</param></params></methodResponse>\n" %
            (RESPONSE_HEAD, fault_xml(code, text), value_xml(v))).encode("utf-8")
