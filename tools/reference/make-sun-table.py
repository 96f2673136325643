#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the independent reference table of the Sun's topocentric place that
tests/PreciseSun_test.cpp and tests/Refraction_test.cpp read (tests/data/sun-reference.csv).

The reference is astropy: the AltAz frame of get_sun, with the same UT1-UTC as the row, polar
motion zero and no IERS download. Each row holds a UTC instant, a station on the WGS84
ellipsoid, UT1-UTC, the air, and three places: with no air (pressure 0), with radio refraction
(obswl 1 cm) and with optical refraction at the row's wavelength.

Run it with Debian's python, not a virtual environment's:

    apt-get install python3-astropy
    /usr/bin/python3 tools/reference/make-sun-table.py > tests/data/sun-reference.csv

The tests need neither Python nor astropy; only this script does.
"""

import datetime
import sys
import warnings

import numpy as np

from astropy.utils import iers

# Offline: the bundled tables only, and no complaint about their age. UT1-UTC comes from each
# row, so the IERS tables are not consulted for it.
iers.conf.auto_download = False
iers.conf.auto_max_age = None
iers.conf.iers_degraded_accuracy = "ignore"

import astropy.units as u  # noqa: E402
from astropy.coordinates import AltAz, EarthLocation, get_sun  # noqa: E402
from astropy.coordinates import erfa_astrom  # noqa: E402
from astropy.coordinates.builtin_frames import intermediate_rotation_transforms  # noqa: E402
from astropy.time import Time  # noqa: E402
from astropy.utils.exceptions import AstropyWarning  # noqa: E402
from erfa import ErfaWarning  # noqa: E402


def zero_polar_motion(time):
    """Polar motion zero, as the program takes it (astropy would read its IERS tables)."""
    zeros = np.zeros(np.shape(time.jd1))
    return zeros, zeros


erfa_astrom.get_polar_motion = zero_polar_motion
intermediate_rotation_transforms.get_polar_motion = zero_polar_motion

RADIO_WAVELENGTH = 1 * u.cm  # any wavelength above 100 micrometres is radio to ERFA
FIRST_DAY = datetime.date(1960, 1, 1)
LAST_DAY = datetime.date(2050, 12, 31)


def standard_pressure(height):
    """The standard atmosphere's pressure (hPa) below 11 km: 1013.25 hPa at sea level."""
    return 1013.25 * (1 - 0.0065 * height / 288.15) ** 5.25588


def iso(day, milliseconds):
    moment = datetime.datetime.combine(day, datetime.time()) + datetime.timedelta(
        milliseconds=int(milliseconds)
    )
    return moment.strftime("%Y-%m-%dT%H:%M:%S.") + "%03d" % (moment.microsecond // 1000)


def random_cases(rng, count):
    """Instants over 1960 to 2050, latitudes up to 89 degrees, heights 0 to 5000 m. Every
    other instant is near local noon, so that many rows have the Sun well up."""
    days = (LAST_DAY - FIRST_DAY).days
    cases = []
    for n in range(count):
        day = FIRST_DAY + datetime.timedelta(days=int(rng.integers(0, days + 1)))
        lat = rng.uniform(-89, 89)
        lon = rng.uniform(-180, 180)
        if n % 2:
            hours = (12 - lon / 15 + rng.uniform(-5, 5)) % 24
        else:
            hours = rng.uniform(0, 24)
        cases.append((iso(day, round(hours * 3600000) % 86400000), lat, lon, rng.uniform(0, 5000)))
    return cases


def fixed_cases():
    """A southern station, two polar ones, the ends of leap-second days, a high station."""
    cases = []
    cape = (-33.93, 18.42, 10.0)
    for utc in ("1975-01-15T10:00:00.000", "2005-12-21T12:00:00.000", "2019-06-21T08:30:00.000",
                "2045-03-20T14:15:00.000"):
        cases.append((utc,) + cape)
    for station in ((89.0, 30.0, 2800.0), (-89.0, -60.0, 2835.0)):
        for utc in ("1990-06-21T06:00:00.000", "2012-12-21T18:00:00.000",
                    "2030-03-25T12:00:00.000", "2049-09-10T00:00:00.000"):
            cases.append((utc,) + station)
    for utc in ("1972-06-30T23:59:59.999", "1972-07-01T00:00:00.500", "2016-12-31T23:59:59.500",
                "2017-01-01T00:00:00.500"):
        cases.append((utc, 50.0, -120.0, 300.0))
    cases.append(("2003-07-14T13:00:00.000", 32.8, -17.9, 5000.0))
    return cases


def main():
    rng = np.random.default_rng(20260101)
    cases = fixed_cases() + random_cases(rng, 1000)
    count = len(cases)
    utc = [c[0] for c in cases]
    lat = np.array([c[1] for c in cases])
    lon = np.array([c[2] for c in cases])
    height = np.array([c[3] for c in cases])
    dut1 = np.round(rng.uniform(-0.9, 0.9, count), 3)
    pressure = np.round(standard_pressure(height) + rng.normal(0, 10, count), 2)
    temperature = np.round(rng.uniform(-30, 35, count), 1)
    humidity = np.round(rng.uniform(0, 1, count), 2)
    wavelength = np.round(rng.uniform(0.35, 1.6, count), 3)

    with warnings.catch_warnings():
        warnings.simplefilter("ignore", ErfaWarning)  # dubious years after ERFA's table
        warnings.simplefilter("ignore", AstropyWarning)
        time = Time(utc, scale="utc", format="isot")
        time.delta_ut1_utc = dut1
        location = EarthLocation.from_geodetic(lon * u.deg, lat * u.deg, height * u.m,
                                               ellipsoid="WGS84")
        sun = get_sun(time)

        def altaz(**air):
            return sun.transform_to(AltAz(obstime=time, location=location, **air))

        vacuum = altaz(pressure=0 * u.hPa)
        air = dict(pressure=pressure * u.hPa, temperature=temperature * u.deg_C,
                   relative_humidity=humidity)
        radio = altaz(obswl=RADIO_WAVELENGTH, **air)
        optical = altaz(obswl=wavelength * u.micron, **air)

    out = sys.stdout
    out.write("# The Sun's topocentric place from astropy %s (ERFA %s): AltAz of get_sun,\n"
              % (__import__("astropy").__version__, __import__("erfa").__version__))
    out.write("# polar motion zero, UT1-UTC from the row. Made by tools/reference/make-sun-table.py.\n")
    out.write("# el_radio: obswl 1 cm; el_optical: obswl wavelength_um; both with the row's air.\n")
    out.write("utc,lat_deg,lon_deg,height_m,dut1_s,pressure_hpa,temperature_c,humidity,"
              "wavelength_um,az_deg,el_deg,el_radio_deg,el_optical_deg\n")
    for i in range(count):
        out.write("%s,%.6f,%.6f,%.2f,%.3f,%.2f,%.1f,%.2f,%.3f,%.10f,%.10f,%.10f,%.10f\n" % (
            utc[i], lat[i], lon[i], height[i], dut1[i], pressure[i], temperature[i],
            humidity[i], wavelength[i], vacuum.az.deg[i], vacuum.alt.deg[i],
            radio.alt.deg[i], optical.alt.deg[i]))


if __name__ == "__main__":
    main()
