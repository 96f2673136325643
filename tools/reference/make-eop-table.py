#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the Earth orientation test data that tests/EarthOrientation_test.cpp reads:

- tests/data/eop-finals2000A.txt: 31 days around the leap second at the end of 2016
  (2016-12-16 to 2017-01-15) in the IERS's finals2000A fixed-column format, with the values
  of astropy's bundled IERS B table (EOP 14 C04) in the bulletin A and bulletin B columns;
  its last three days carry bulletin A alone, flagged as predictions, as at the end of a real
  file.
- tests/data/eop-sun-reference.csv: the Sun's topocentric place from astropy (AltAz of
  get_sun, no air) for instants in those days and stations over the Earth, astropy reading
  the finals file just written as its Earth orientation table, so that both sides have the
  same UT1-UTC and pole; with the UT1-UTC and pole that astropy interpolated.

Offline: no IERS download; the IERS B table is the one bundled with Debian's astropy. Run it
with Debian's python, not a virtual environment's:

    apt-get install python3-astropy
    /usr/bin/python3 tools/reference/make-eop-table.py tests/data

The tests need neither Python nor astropy; only this script does.
"""

import datetime
import pathlib
import sys
import warnings

import numpy as np

from astropy.utils import iers

iers.conf.auto_download = False
iers.conf.auto_max_age = None
iers.conf.iers_degraded_accuracy = "ignore"

import astropy.units as u  # noqa: E402
from astropy.coordinates import AltAz, EarthLocation, get_sun  # noqa: E402
from astropy.time import Time  # noqa: E402
from astropy.utils.exceptions import AstropyWarning  # noqa: E402
from erfa import ErfaWarning  # noqa: E402

FIRST_MJD = 57738  # 2016-12-16
LAST_MJD = 57768  # 2017-01-15
A_ONLY_DAYS = 3
MJD_OF_1858_11_17 = datetime.date(1858, 11, 17)


def finals_line(row, with_b):
    """One line of finals2000A: columns as its ReadMe numbers them. A line without bulletin B
    is flagged a prediction (P), as in the IERS's files."""
    day = MJD_OF_1858_11_17 + datetime.timedelta(days=int(row["MJD"]))
    flag = "I" if with_b else "P"
    line = ("%02d%02d%02d %8.2f {0} %9.6f%9.6f %9.6f%9.6f  {0}%10.7f%10.7f %7.4f%7.4f  {0} %9.3f%9.3f"
            " %9.3f%9.3f").format(flag) % (
        day.year % 100, day.month, day.day, row["MJD"],
        row["PM_x"], row["e_PM_x"], row["PM_y"], row["e_PM_y"],
        row["UT1_UTC"], row["e_UT1_UTC"], row["LOD"] * 1e3, row["e_LOD"] * 1e3,
        row["dX_2000A"] * 1e3, row["e_dX_2000A"] * 1e3,
        row["dY_2000A"] * 1e3, row["e_dY_2000A"] * 1e3)
    assert len(line) == 134
    if with_b:
        line += "%10.6f%10.6f%11.7f%10.3f%10.3f" % (
            row["PM_x"], row["PM_y"], row["UT1_UTC"], row["dX_2000A"] * 1e3,
            row["dY_2000A"] * 1e3)
        assert len(line) == 185
    return line


def write_finals(path):
    table = iers.IERS_B.open()
    rows = []
    for i in np.nonzero((table["MJD"].value >= FIRST_MJD) & (table["MJD"].value <= LAST_MJD))[0]:
        rows.append({name: float(np.asarray(table[name][i].value if hasattr(table[name][i], "value")
                                            else table[name][i]))
                     for name in ("MJD", "PM_x", "PM_y", "UT1_UTC", "LOD", "dX_2000A", "dY_2000A",
                                  "e_PM_x", "e_PM_y", "e_UT1_UTC", "e_LOD", "e_dX_2000A",
                                  "e_dY_2000A")})
    assert len(rows) == LAST_MJD - FIRST_MJD + 1
    with open(path, "w", newline="\n") as out:
        for n, row in enumerate(rows):
            out.write(finals_line(row, n < len(rows) - A_ONLY_DAYS) + "\n")


def cases(rng):
    """Instants over the file's days (the last day's 0h the latest), at stations over the
    Earth; and a run of instants across the leap second at two stations."""
    result = []
    start = datetime.datetime(2016, 12, 16)
    span = (LAST_MJD - FIRST_MJD) * 86400
    for _ in range(200):
        moment = start + datetime.timedelta(milliseconds=int(rng.integers(0, span * 1000)))
        result.append((moment, rng.uniform(-85, 85), rng.uniform(-180, 180), rng.uniform(0, 4000)))
    leap = datetime.datetime(2017, 1, 1)
    for station in ((52.0, 13.4, 40.0), (-33.9, 151.2, 60.0)):
        for offset in (-3600, -60, -1.5, -1, -0.5, 0, 0.5, 1, 60, 3600):
            result.append((leap + datetime.timedelta(seconds=offset),) + station)
    return result


def iso(moment):
    return moment.strftime("%Y-%m-%dT%H:%M:%S.") + "%03d" % (moment.microsecond // 1000)


def main():
    directory = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "tests/data")
    finals = directory / "eop-finals2000A.txt"
    write_finals(finals)

    rng = np.random.default_rng(20261226)
    rows = cases(rng)
    utc = [iso(r[0]) for r in rows]
    lat = np.array([r[1] for r in rows])
    lon = np.array([r[2] for r in rows])
    height = np.array([r[3] for r in rows])

    table = iers.IERS_A.open(str(finals))
    with warnings.catch_warnings(), iers.earth_orientation_table.set(table):
        warnings.simplefilter("ignore", ErfaWarning)
        warnings.simplefilter("ignore", AstropyWarning)
        time = Time(utc, scale="utc", format="isot")
        dut1 = u.Quantity(time.delta_ut1_utc, u.s)
        xp, yp = table.pm_xy(time)
        location = EarthLocation.from_geodetic(lon * u.deg, lat * u.deg, height * u.m,
                                               ellipsoid="WGS84")
        sun = get_sun(time).transform_to(AltAz(obstime=time, location=location,
                                               pressure=0 * u.hPa))

    with open(directory / "eop-sun-reference.csv", "w", newline="\n") as out:
        out.write("# The Sun's topocentric place from astropy %s (ERFA %s): AltAz of get_sun, no air,\n"
                  % (__import__("astropy").__version__, __import__("erfa").__version__))
        out.write("# astropy's Earth orientation read from eop-finals2000A.txt (its bundled IERS B\n")
        out.write("# values). Made by tools/reference/make-eop-table.py.\n")
        out.write("utc,lat_deg,lon_deg,height_m,dut1_s,xp_arcsec,yp_arcsec,az_deg,el_deg\n")
        for i in range(len(rows)):
            out.write("%s,%.6f,%.6f,%.2f,%.9f,%.9f,%.9f,%.10f,%.10f\n" % (
                utc[i], lat[i], lon[i], height[i], dut1[i].to_value(u.s), xp[i].to_value(u.arcsec),
                yp[i].to_value(u.arcsec), sun.az.deg[i], sun.alt.deg[i]))


if __name__ == "__main__":
    main()
