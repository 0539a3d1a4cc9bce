// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "PhoneNumberMatch.h"

#include <algorithm>
#include <iterator>

namespace {

struct Digits
{
    QString digits;
    bool international = false;
    bool trunkZero = false; // a national number written with its leading 0
    bool valid = false;
};

Digits digitsOf(const QString &number)
{
    Digits result;
    QString kept;
    for (const QChar c : number.trimmed()) {
        if (c.isDigit() && c.unicode() < 128)
            kept.append(c);
        else if (c == u'+' && kept.isEmpty() && !result.international)
            result.international = true;
        else if (c != u' ' && c != u'-' && c != u'.' && c != u'(' && c != u')' && c != u'/')
            return result; // letters: a name, not a number
    }
    if (!result.international && kept.startsWith(QLatin1String("00"))) {
        result.international = true;
        kept.remove(0, 2);
    } else if (!result.international && kept.startsWith(u'0')) {
        kept.remove(0, 1); // the national trunk prefix
        result.trunkZero = true;
    }
    result.digits = kept;
    result.valid = !kept.isEmpty();
    return result;
}

// A mobile country code (ITU-T E.212) and the country calling code (E.164)
// of its country. Codes that stand for several calling codes (340 for the
// French Antilles, 362 for the former Netherlands Antilles) are left out:
// a wrong country would let a stranger's number pass for the user's.
struct Country
{
    int mcc;
    const char *callingCode;
};

constexpr Country kCountries[] = {
    {202, "30"},  {204, "31"},  {206, "32"},  {208, "33"},  {212, "377"}, {213, "376"}, {214, "34"},  {216, "36"},
    {218, "387"}, {219, "385"}, {220, "381"}, {221, "383"}, {222, "39"},  {225, "39"},  {226, "40"},  {228, "41"},
    {230, "420"}, {231, "421"}, {232, "43"},  {234, "44"},  {235, "44"},  {238, "45"},  {240, "46"},  {242, "47"},
    {244, "358"}, {246, "370"}, {247, "371"}, {248, "372"}, {250, "7"},   {255, "380"}, {257, "375"}, {259, "373"},
    {260, "48"},  {262, "49"},  {266, "350"}, {268, "351"}, {270, "352"}, {272, "353"}, {274, "354"}, {276, "355"},
    {278, "356"}, {280, "357"}, {282, "995"}, {283, "374"}, {284, "359"}, {286, "90"},  {288, "298"}, {290, "299"},
    {292, "378"}, {293, "386"}, {294, "389"}, {295, "423"}, {297, "382"},
    {302, "1"},   {308, "508"}, {310, "1"},   {311, "1"},   {312, "1"},   {313, "1"},   {314, "1"},   {315, "1"},
    {316, "1"},   {330, "1"},   {332, "1"},   {334, "52"},  {338, "1"},   {342, "1"},   {344, "1"},   {346, "1"},
    {348, "1"},   {350, "1"},   {352, "1"},   {354, "1"},   {356, "1"},   {358, "1"},   {360, "1"},   {363, "297"},
    {364, "1"},   {365, "1"},   {366, "1"},   {368, "53"},  {370, "1"},   {372, "509"}, {374, "1"},   {376, "1"},
    {400, "994"}, {401, "7"},   {402, "975"}, {404, "91"},  {405, "91"},  {406, "91"},  {410, "92"},  {412, "93"},
    {413, "94"},  {414, "95"},  {415, "961"}, {416, "962"}, {417, "963"}, {418, "964"}, {419, "965"}, {420, "966"},
    {421, "967"}, {422, "968"}, {424, "971"}, {425, "972"}, {426, "973"}, {427, "974"}, {428, "976"}, {429, "977"},
    {430, "971"}, {431, "971"}, {432, "98"},  {434, "998"}, {436, "992"}, {437, "996"}, {438, "993"}, {440, "81"},
    {441, "81"},  {450, "82"},  {452, "84"},  {454, "852"}, {455, "853"}, {456, "855"}, {457, "856"}, {460, "86"},
    {461, "86"},  {466, "886"}, {467, "850"}, {470, "880"}, {472, "960"},
    {502, "60"},  {505, "61"},  {510, "62"},  {514, "670"}, {515, "63"},  {520, "66"},  {525, "65"},  {528, "673"},
    {530, "64"},  {536, "674"}, {537, "675"}, {539, "676"}, {540, "677"}, {541, "678"}, {542, "679"}, {543, "681"},
    {544, "1"},   {545, "686"}, {546, "687"}, {547, "689"}, {548, "682"}, {549, "685"}, {550, "691"}, {551, "692"},
    {552, "680"}, {553, "688"}, {554, "690"}, {555, "683"},
    {602, "20"},  {603, "213"}, {604, "212"}, {605, "216"}, {606, "218"}, {607, "220"}, {608, "221"}, {609, "222"},
    {610, "223"}, {611, "224"}, {612, "225"}, {613, "226"}, {614, "227"}, {615, "228"}, {616, "229"}, {617, "230"},
    {618, "231"}, {619, "232"}, {620, "233"}, {621, "234"}, {622, "235"}, {623, "236"}, {624, "237"}, {625, "238"},
    {626, "239"}, {627, "240"}, {628, "241"}, {629, "242"}, {630, "243"}, {631, "244"}, {632, "245"}, {633, "248"},
    {634, "249"}, {635, "250"}, {636, "251"}, {637, "252"}, {638, "253"}, {639, "254"}, {640, "255"}, {641, "256"},
    {642, "257"}, {643, "258"}, {645, "260"}, {646, "261"}, {647, "262"}, {648, "263"}, {649, "264"}, {650, "265"},
    {651, "266"}, {652, "267"}, {653, "268"}, {654, "269"}, {655, "27"},  {657, "291"}, {658, "290"}, {659, "211"},
    {702, "501"}, {704, "502"}, {706, "503"}, {708, "504"}, {710, "505"}, {712, "506"}, {714, "507"}, {716, "51"},
    {722, "54"},  {724, "55"},  {730, "56"},  {732, "57"},  {734, "58"},  {736, "591"}, {738, "592"}, {740, "593"},
    {742, "594"}, {744, "595"}, {746, "597"}, {748, "598"}, {750, "500"},
};

// Networks of a code shared with another country: the Palestinian networks
// carry Israel's country code in their MCC.
struct Network
{
    const char *mccMnc;
    const char *callingCode;
};

constexpr Network kNetworks[] = {{"42505", "970"}, {"42506", "970"}};

bool isCallingCode(QStringView digits)
{
    return std::any_of(std::begin(kCountries), std::end(kCountries),
                       [&](const Country &country) { return digits == QLatin1String(country.callingCode); });
}

// Calling codes are prefix-free: at most one of an international number's
// first three digits' prefixes is one.
QString callingCodeOf(const QString &internationalDigits)
{
    for (qsizetype length = 1; length <= 3 && length < internationalDigits.size(); ++length) {
        const QStringView prefix = QStringView(internationalDigits).first(length);
        if (isCallingCode(prefix))
            return prefix.toString();
    }
    return {};
}

// A national number in the country `code` is the international one: its
// digits after the code, with or without the leading 0 (kept in Italy).
bool nationalIn(const QString &code, const Digits &national, const Digits &international)
{
    if (code.isEmpty() || !international.digits.startsWith(code))
        return false;
    const QStringView rest = QStringView(international.digits).sliced(code.size());
    return rest == national.digits || (national.trunkZero && rest == QString(u'0' + national.digits));
}

} // namespace

NumberMatch comparePhoneNumbers(const QString &paged, const QString &sender, const QString &simCountryCode)
{
    const Digits page = digitsOf(paged);
    const Digits from = digitsOf(sender);
    if (!page.valid || !from.valid)
        return NumberMatch::Different;
    if (page.international == from.international)
        return page.digits == from.digits ? NumberMatch::Same : NumberMatch::Different;
    const Digits &international = page.international ? page : from;
    const Digits &national = page.international ? from : page;
    if (national.digits.size() < 6)
        return NumberMatch::Different;
    const QString code = page.international ? callingCodeOf(page.digits) : simCountryCode;
    if (nationalIn(code, national, international))
        return NumberMatch::Same;
    if (code.isEmpty() && international.digits.endsWith(national.digits)
        && international.digits.size() - national.digits.size() <= 4)
        return NumberMatch::CountryUnknown;
    return NumberMatch::Different;
}

QString countryCodeOfNetwork(QStringView mccMnc)
{
    for (const Network &network : kNetworks) {
        if (mccMnc.startsWith(QLatin1String(network.mccMnc)))
            return QLatin1String(network.callingCode);
    }
    if (mccMnc.size() < 3)
        return {};
    bool ok = false;
    const int mcc = mccMnc.first(3).toInt(&ok);
    if (!ok)
        return {};
    const auto found = std::find_if(std::begin(kCountries), std::end(kCountries),
                                    [&](const Country &country) { return country.mcc == mcc; });
    return found == std::end(kCountries) ? QString() : QString::fromLatin1(found->callingCode);
}

QString countryCodeOfNumber(const QString &number)
{
    const Digits digits = digitsOf(number);
    return digits.valid && digits.international ? callingCodeOf(digits.digits) : QString();
}
