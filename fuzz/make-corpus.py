#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the seed corpus of each fuzz target into fuzz/corpus/<target>/.

The seeds are committed; run this again after changing it. Existing seeds of a target that
this script does not write (reproducers of findings, say) are left alone.
"""
import math
import re
import pathlib
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"

CP1251_SECTION = "Станция".encode("cp1251")
UTF8_SECTION = "Станция".encode("utf-8")


def settings(section: bytes, lines: list[str], end: bytes = b"\r\n") -> bytes:
    return end.join([b"[" + section + b"]"] + [line.encode("ascii") for line in lines]) + end


SEEDS = {
    "TryParseFloat": {
        "plain": b"55.75",
        "blanks": b" 55.75",
        "negative": b"-37.6",
        "exponent": b"1e3",
        "negative-exponent": b"1.5E-2",
        "plus": b"+7",
        "point-last": b"5.",
        "point-first": b".5",
        "point-alone": b".",
        "exponent-alone": b"E5",
        "comma": b"55,75",
        "trailing-blank": b"55.75 ",
        "tab": b"\t1",
        "empty": b"",
        "sign-alone": b"-",
        "marker-without-digits": b"1e",
        "overflow": b"1e400",
        "underflow": b"-1e-400",
        "smallest-subnormal": b"4.9406564584124654e-324",
        "largest": b"1.7976931348623157e308",
        "long-mantissa": b"123456789012345678901234567890.123456789e-10",
        "leading-zeros": b"0.000000000000000000000000000001e30",
        "above-2-pow-53": b"9007199254740993",
    },
    "TryStrToInt": {
        "decimal": b"3",
        "negative": b"-5",
        "plus": b"+12",
        "blanks": b"  7",
        "hex-0x": b"0x0A",
        "hex-dollar": b"$FFFFFFFF",
        "hex-x": b"x7fffffff",
        "hex-upper": b"0X80000000",
        "largest": b"2147483647",
        "smallest": b"-2147483648",
        "too-large": b"2147483648",
        "fraction": b"3.5",
        "sign-alone": b"+",
        "prefix-alone": b"0x",
        "nine-hex-digits": b"$123456789",
        "signed-hex": b"-0x5",
        "trailing-blank": b"5 ",
        "empty": b"",
    },
    # 8 bytes of a double (little-endian), the width, the decimals.
    "FloatToFixed": {
        name: struct.pack("<dBB", value, width, decimals)
        for name, value, width, decimals in [
            ("elevation", 45.25, 6, 1),
            ("negative", -45.25, 7, 1),
            ("below-half", 12.35, 7, 1),
            ("azimuth", 359.95, 7, 1),
            ("negative-zero-rounded", -0.04, 6, 1),
            ("zero", 0.0, 6, 1),
            ("minus-zero", -0.0, 6, 1),
            ("carry", 9.96, 6, 1),
            ("wider-than-width", 123.456, 2, 1),
            ("half-up", 0.125, 0, 2),
            ("stored-below-half", 2.675, 0, 2),
            ("no-decimals", 1234.5, 3, 0),
            ("eighteen-digit-tie", 2.0 ** -27, 0, 30),
            ("many-decimals", 1.0 / 3.0, 255, 255),
            ("large", 9.999999999999999e35, 10, 3),
            ("huge", 1.7976931348623157e308, 0, 2),
            ("subnormal", 5e-324, 0, 216),
            ("nan", math.nan, 6, 1),
            ("infinity", math.inf, 6, 1),
            ("negative-infinity", -math.inf, 0, 0),
        ]
    }
    | {
        # The same layout followed by the value as decimal text.
        "text-" + re.sub(r"[^A-Za-z0-9-]", "_", text): struct.pack("<dBB", 0.0, width, decimals)
        + text.encode()
        for text, width, decimals in [
            ("45.25", 6, 1),
            ("2.675", 0, 2),
            ("-0.125", 0, 2),
            ("9.995", 0, 2),
            ("0.0000000000000000051", 0, 20),
            ("1.0000000000000000005e17", 0, 3),
            ("999999999999999999.5", 0, 0),
            ("9.999999999999999e35", 0, 1),
        ]
    },
    "LoadStation": {
        "utf8": settings(UTF8_SECTION, ["StLat=55.75", "StLong=37.62", "StHeight=150", "Zone=3"]),
        "cp1251": settings(CP1251_SECTION, ["StLat=55.75", "StLong=37.62", "StHeight=150", "Zone=3"]),
        "bom-lf": b"\xEF\xBB\xBF" + settings(UTF8_SECTION, ["StLat=-33.9", "StLong=18.4",
                                                            "StHeight=10", "Zone=2"], b"\n"),
        "quotes-blanks": settings(CP1251_SECTION, [" stlat = '55.75' ", 'STLONG="37.62"',
                                                   "StHeight=\t150\t", "Zone=-5"]),
        "comma": settings(CP1251_SECTION, ["StLat=55.75", "StLong=37,62", "StHeight=150"]),
        "no-zone": settings(CP1251_SECTION, ["StLat=55.75", "StLong=37.62", "StHeight=150"]),
        "hex-zone": settings(CP1251_SECTION, ["StLat=1e1", "StLong=.5", "StHeight=5.",
                                              "Zone=0x0A"]),
        "fraction-zone": settings(CP1251_SECTION, ["StLat=1", "StLong=2", "StHeight=3",
                                                   "Zone=3.5"]),
        "comments-duplicates": b"StLat=1\r\n; comment\r\n[Other]\r\nStLat=2\r\n"
        + settings(CP1251_SECTION, ["StLat=55.75", "StLat=66", "noequals", "=x",
                                    "StLong=37.62", "StHeight=150"])
        + settings(CP1251_SECTION, ["Zone=7"]),
        "cr-only": settings(CP1251_SECTION, ["StLat=55.75", "StLong=37.62", "StHeight=150",
                                             "Zone=3"], b"\r"),
        "unclosed-section": b"[" + CP1251_SECTION + b"\r\nStLat=1\r\nStLong=2\r\nStHeight=3\r\n",
        "long-value": settings(CP1251_SECTION, ["StLat=" + "1" * 2100, "StLong=0",
                                                "StHeight=0"]),
        "empty": b"",
    },
    "StartTimeFromName": {
        re.sub(r"[^A-Za-z0-9-]", "_", name): name.encode()
        for name in [
            "C:\\data\\20050612-1030.CRD",
            "20050612_1030-x.CRD",
            "20050612.CRD",
            "/home/station/12.6.2005-10.30.CRD",
            "1.1.2006-0.5.crd",
            "12.6.2005-10.30",
            "20050612-10.30.CRD",
            "31.2.2005-10.30.CRD",
            "20051301-1030.CRD",
            "20050612-2460.CRD",
            "29.2.2000-23.59.CRD",
            "1.1.1899-10.30.CRD",
            "30.12.1899-0.0.CRD",
            "1.1.1-0.0.CRD",
            "31.12.9999-23.59.CRD",
            "$1F.x0C.0x7D5-$A.x1E.CRD",
            "20050612- 930.CRD",
        ]
    },
    "CoordFile": {
        "one-record": b"3600 0 3.1 0.9\r\n",
        "overflow-in-degrees": b"0 0 3.0 0.8\r\n60 0 1e307 0.8\r\n",
        "records": b"0 0 3.1 0.9\r\n60.5 1 3.2 0.91\r\n121 2 3.3 0.92\r\n",
        "no-final-line-end": b"0 0 3.1 0.9\r\n60 0 3.2 0.91",
        "trailing-blank-line": b"0 0 3.1 0.9\r\n\r\n",
        "lone-lf": b"0 0 3.1 0.9\n60 0 3.2 0.91\n",
        "lone-cr": b"0 0 3.1 0.9\r60 0 3.2 0.91\r",
        "three-per-line": b"0 0 3.1\r\n0.9 extra words\r\n",
        "five-per-line": b"0 0 3.1 0.9 7\r\n",
        "tabs-and-controls": b"\t0\x01 0\x1f3.1\x00 0.9\r\n",
        "end-of-data": b"0 0 3.1 0.9\r\n\x1a60 0 3.2 0.91\r\n",
        "end-of-data-in-number": b"0 0 3.1 0.9\x1a12\r\n",
        "end-of-data-first": b"\x1a0 0 3.1 0.9\r\n",
        "header": b"time az el\r\n0 0 3.1 0.9\r\n",
        "comma": b"0 0 3,1 0.9\r\n",
        "long-number": b"1" * 70 + b" 0 3.1 0.9\r\n",
        "exponents": b"1e3 -2E-2 .5 5.\r\n",
        "blank-only": b" ",
        "empty": b"",
    },
    # The first byte chooses the options: bit 0 the source's position, bits 1-2 the unit, bit 7
    # the mapped names t, a, e, de, da, h, w.
    "OffsetsTable": {
        "tab": b"\x00# run\ntime\taz\tel\td_el\td_xel\n2025-01-03T00:17:27.951Z\t150\t30\t12\t30\n",
        "comma-crlf-air": b"\x01time,az,el,d_el,d_az,pressure,temperature,humidity,weight\r\n"
        b"2025-01-03 00:17:27,359.99,45,-6,72,1001,-3,0.8,2\r\n"
        b"2025-01-03 01:00,0.01,45,6,-72,,-,NaN,1\r\n",
        "semicolon-cr-zone": b"\x02time;az;el;d_el;d_xel\r2025-01-03T03:17:27+03:00;10;89;1;2\r",
        "blanks-mapped": b"\x84t  a  e  de  da  h\n2025-01-03T00:17-0530  180  40  1  2  50\n",
        "bad-date": b"\x00time,az,el,d_el,d_xel\n2025-13-03,1,2,3,4\n",
        "short-row": b"\x00time,az,el,d_el,d_xel\n2025-01-03,1,2\n",
        "cp1251-header": b"\x80\xc2\xf0\xe5\xec\xff;t;a;e;de;da\n\xc2;2025-01-03;1;2;3;4\n",
    },
}


def main() -> None:
    for target, seeds in SEEDS.items():
        directory = CORPUS / target
        directory.mkdir(parents=True, exist_ok=True)
        for name, data in seeds.items():
            (directory / name).write_bytes(data)


if __name__ == "__main__":
    main()
