// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QString>
#include <QStringView>

// How the number a text came from compares with the number a page went to.
enum class NumberMatch {
    Same,
    Different,
    // The same digits in national and in international form, but the
    // country the national form belongs to is not known: it may be another
    // country's number with the same digits.
    CountryUnknown,
};

// Whether a sender, as a network reports it, is the line a page went to,
// as the user typed its number. Blanks, dashes, dots and brackets do not
// count. Two numbers in the same form (both international, "+44…" or
// "0044…", or both national) must have the same digits. A number in
// national form ("07700 900123") stands for its country's code and the
// digits without the leading 0 (or with it, as in Italy): the page's
// number, when it is in international form, says the country of a sender in
// national form; a page's number in national form belongs to the country of
// the SIM that texted it (`simCountryCode`, empty when not known), since
// that network is the one that read it. A sender with letters (a network's
// name) matches nothing, and neither do numbers of fewer than six digits in
// different forms: too short to tell.
NumberMatch comparePhoneNumbers(const QString &paged, const QString &sender, const QString &simCountryCode);

// The country calling code ("44") of the network a SIM belongs to, by its
// mobile country and network codes as the IMSI or ModemManager's operator
// identifier start ("23415…"); empty when not known. Networks shared by
// several countries' codes are not known.
QString countryCodeOfNetwork(QStringView mccMnc);

// The country calling code an international number starts with ("+44 7700
// 900123" gives "44"); empty for a number in national form or a code no
// country has.
QString countryCodeOfNumber(const QString &number);
