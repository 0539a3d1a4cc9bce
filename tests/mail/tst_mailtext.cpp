// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "LogText.h"
#include "MailText.h"
#include "TextCodec.h"

#include <QtTest>

namespace {

// A TOP n 0 reply holding these header lines, each ended by CR LF as on the
// wire; a line starting with a blank continues the one before.
QString topReply(const QStringList &lines)
{
    return QStringLiteral("+OK\r\n") + lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n.\r\n");
}

} // namespace

class tst_MailText final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void capabilities_data();
    void capabilities();
    void uniqueIdListing_data();
    void uniqueIdListing();
    void replyField_data();
    void replyField();
    void headerValue_data();
    void headerValue();
    void encodedWords_data();
    void encodedWords();
    void replyText_data();
    void replyText();
    void logTextSpellsOutLineEnds();
    void logText_data();
    void logText();
};

void tst_MailText::replyField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("field");

    QTest::newRow("status") << "+OK 3 1204\r\n" << 1 << "+OK";
    QTest::newRow("count") << "+OK 3 1204\r\n" << 2 << "3";
    QTest::newRow("last field ends at CR LF") << "+OK 3 1204\r\n" << 3 << "1204";
    QTest::newRow("field 2 ends at CR LF") << "+OK 3\r\n" << 2 << "3";
    QTest::newRow("bare +OK") << "+OK" << 2 << "";
    QTest::newRow("two blanks: empty field") << "+OK  3" << 2 << "";
    QTest::newRow("two blanks: next field") << "+OK  3" << 3 << "3";
    QTest::newRow("field 0") << "+OK 3 1204\r\n" << 0 << "";
    QTest::newRow("below 0") << "+OK 3 1204\r\n" << -1 << "";
    QTest::newRow("beyond the last") << "+OK 3 1204\r\n" << 4 << "";
    QTest::newRow("no line end") << "+OK 7" << 2 << "7";
    QTest::newRow("empty text") << "" << 1 << "";
    // Found by fuzz_reply_field: a blank on a later line made a field run on
    // over the line end.
    QTest::newRow("a field ends at the line end, blanks on the next line or not")
        << "+OK 3\r\nmore text\r\n" << 2 << "3";
    QTest::newRow("no field beyond the first line") << "+OK 3\r\nmore text\r\n" << 3 << "";
}

void tst_MailText::replyField()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(QString, field);
    QCOMPARE(::replyField(text, qint16(n)), field);
}

void tst_MailText::headerValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");

    const QString top = QStringLiteral("+OK\r\nReturn-Path: <a@x>\r\nFrom: Abby Smith <abby@x>\r\n"
                                       "Subject: Hello there\r\n\r\n.\r\n");
    QTest::newRow("from") << top << "From:" << "Abby Smith <abby@x>";
    QTest::newRow("subject") << top << "Subject:" << "Hello there";
    QTest::newRow("name in any case") << top << "FROM:" << "Abby Smith <abby@x>";
    QTest::newRow("missing") << top << "Cc:" << "";
    QTest::newRow("Resent-From comes first")
        << "+OK\r\nResent-From: relay@y\r\nFrom: author@x\r\n\r\n.\r\n" << "From:" << "relay@y";
    QTest::newRow("spaces around the value go")
        << "+OK\r\nFrom:    boss@x   \r\n" << "From:" << "boss@x";
    QTest::newRow("only spaces go, tabs stay") << "+OK\r\nFrom:\t boss@x \t\r\n" << "From:" << "\t boss@x \t";
    QTest::newRow("continuation line is part of the value") << "+OK\r\nSubject: first\r\n second\r\n" << "Subject:"
                                                           << "first second";
    QTest::newRow("value up to the end of the text") << "From: last" << "From:" << "last";
    QTest::newRow("empty value") << "From:\r\nSubject: x\r\n" << "From:" << "";
    QTest::newRow("name in another letter case, non-ASCII")
        << QStringLiteral("+OK\r\nBETREFF: Grüße\r\n") << QStringLiteral("betreff:") << QStringLiteral("Grüße");

    // Signatures above From and Subject whose tag lists name both.
    const QString gmail = topReply({
        "Delivered-To: pat@example.net",
        "Received: by 2002:a05:7300:5b8e:b0:15d:2a1c:9e40 with SMTP id q14csp2153172dyc;",
        "        Tue, 14 May 2024 02:13:44 -0700 (PDT)",
        "X-Google-Smtp-Source: AGHT+IFq3xv0Tn2kS9mYb1uVw7Lr4dC8eP0aHs5jK2oQ==",
        "ARC-Seal: i=1; a=rsa-sha256; t=1715678024; cv=none;",
        "        d=google.com; s=arc-20160816;",
        "        b=Jd9rT2kQ0sVxW4yZ7aB1cD3eF5gH6iJ8kL0mN2oP4qR6sT8uV0wX2yZ4aB6cD8eF",
        "ARC-Message-Signature: i=1; a=rsa-sha256; c=relaxed/relaxed; d=google.com; s=arc-20160816;",
        "        h=to:subject:message-id:date:from:mime-version:dkim-signature;",
        "        bh=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=;",
        "        b=Wq3eR5tY7uI9oP1aS3dF5gH7jK9lZ1xC3vB5nM7qW9eR1tY3uI5oP7aS9dF1gH3j",
        "ARC-Authentication-Results: i=1; mx.google.com;",
        "       dkim=pass header.i=@gmail.com header.s=20230601 header.b=Xy12abCD;",
        "       spf=pass (google.com: domain of sam.rivera.example@gmail.com designates 209.85.220.41 as "
        "permitted sender) smtp.mailfrom=sam.rivera.example@gmail.com;",
        "       dmarc=pass (p=NONE sp=QUARANTINE dis=NONE) header.from=gmail.com",
        "Return-Path: <sam.rivera.example@gmail.com>",
        "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed;",
        "        d=gmail.com; s=20230601; t=1715678024; x=1716282824; darn=example.net;",
        "        h=to:subject:message-id:date:from:mime-version:from:to:cc:subject",
        "         :date:message-id:reply-to;",
        "        bh=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=;",
        "        b=Lk2jH4gF6dS8aP0oI2uY4tR6eW8qZ0xC2vB4nM6Lk8jH0gF2dS4aP6oI8uY0tR2e",
        "X-Google-DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed;",
        "        d=1e100.net; s=20230601; t=1715678024; x=1716282824;",
        "        h=to:subject:message-id:date:from:mime-version:x-gm-message-state",
        "         :from:to:cc:subject:date:message-id:reply-to;",
        "        bh=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=;",
        "        b=Mn3bV5cX7zL9kJ1hG3fD5sA7pO9iU1yT3rE5wQ7Mn9bV1cX3zL5kJ7hG9fD1sA3p",
        "X-Gm-Message-State: AOJu0YwR5tY7uI9oP1aS3dF5gH7jK9lZ1xC3vB5nM7qW9eR1tY3u",
        "MIME-Version: 1.0",
        "From: Sam Rivera <sam.rivera.example@gmail.com>",
        "Date: Tue, 14 May 2024 11:13:32 +0200",
        "Message-ID: <CAF1xQ7bH2k9Zp0e3Lr4dC8eP0aHs5jK2oQ@mail.gmail.com>",
        "Subject: Server room temperature alarm",
        "To: pat@example.net",
        "Content-Type: multipart/alternative; boundary=\"000000000000a1b2c3d4e5f60718\"",
    });
    QTest::newRow("Gmail: the sender below the signatures") << gmail << "From:"
                                                            << "Sam Rivera <sam.rivera.example@gmail.com>";
    QTest::newRow("Gmail: the subject below the signatures") << gmail << "Subject:"
                                                             << "Server room temperature alarm";

    const QString microsoft = topReply({
        "Received: from AM9PR03MB7890.eurprd03.prod.outlook.com (2603:10a6:20b:3c1::12)",
        " by DU0PR03MB8123.eurprd03.prod.outlook.com with HTTPS; Wed, 15 May 2024",
        " 07:41:09 +0000",
        "ARC-Seal: i=1; a=rsa-sha256; s=arcselector9901; d=microsoft.com; cv=none;",
        " b=Qk3vT5xZ7bD9fH1jL3nP5rT7vX9zB1dF3hJ5lN7pR9tV1xZ3bD5fH7jL9nP1rT3v==",
        "ARC-Message-Signature: i=1; a=rsa-sha256; c=relaxed/relaxed; d=microsoft.com;",
        " s=arcselector9901;",
        " h=From:Date:Subject:Message-ID:Content-Type:MIME-Version:"
        "X-MS-Exchange-AntiSpam-MessageData-ChunkCount:X-MS-Exchange-AntiSpam-MessageData-0;",
        " bh=mQ2sU4wY6aC8eG0iK2mO4qS6uW8yA0cE2gI4kM6oQ8s=;",
        " b=Rt5yU7iO9pA1sD3fG5hJ7kL9zX1cV3bN5mQ7wE9rT1yU3iO5pA7sD9fG1hJ3kL5z==",
        "ARC-Authentication-Results: i=1; mx.microsoft.com 1; spf=pass",
        " smtp.mailfrom=contoso.example; dmarc=pass action=none",
        " header.from=contoso.example; dkim=pass header.d=contoso.example; arc=none",
        "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=contoso.example;",
        " s=selector2;",
        " h=From:Date:Subject:Message-ID:Content-Type:MIME-Version:X-MS-Exchange-SenderADCheck;",
        " bh=mQ2sU4wY6aC8eG0iK2mO4qS6uW8yA0cE2gI4kM6oQ8s=;",
        " b=Zx1cV3bN5mQ7wE9rT1yU3iO5pA7sD9fG1hJ3kL5zX7cV9bN1mQ3wE5rT7yU9iO1p==",
        "From: Jordan Lee <jordan.lee@contoso.example>",
        "To: \"Pat Quinn\" <pat@example.net>",
        "Subject: RE: Pump 3 maintenance window",
        "Thread-Topic: Pump 3 maintenance window",
        "Thread-Index: AdqmlWq3xv0Tn2kS9mYb1uVw7Lr4dA==",
        "Date: Wed, 15 May 2024 07:41:05 +0000",
        "Message-ID: <AM9PR03MB78901A2B3C4D5E6F7A8B9C0DAM9PR03MB7890@AM9PR03MB7890.eurprd03.prod.outlook.com>",
        "Accept-Language: en-GB, en-US",
        "Content-Language: en-GB",
        "X-MS-Has-Attach:",
        "authentication-results: dkim=none (message not signed)",
        " header.d=none;dmarc=none action=none header.from=contoso.example;",
        "x-ms-traffictypediagnostic: AM9PR03MB7890:EE_|DU0PR03MB8123:EE_",
        "Content-Type: text/plain; charset=\"us-ascii\"",
        "MIME-Version: 1.0",
    });
    QTest::newRow("Microsoft 365: the sender below the signatures") << microsoft << "From:"
                                                                    << "Jordan Lee <jordan.lee@contoso.example>";
    QTest::newRow("Microsoft 365: the subject below the signatures, not Thread-Topic")
        << microsoft << "Subject:" << "RE: Pump 3 maintenance window";

    // A list server signs again and names the author apart from the list.
    const QString googleGroups = topReply({
        "Return-Path: <tools+bncBDL3XEAKQ4KBBY5C4OZAMGQE6NZ3OBQ@googlegroups.com>",
        "ARC-Seal: i=2; a=rsa-sha256; t=1715760000; cv=pass;",
        "        d=google.com; s=arc-20160816;",
        "        b=Ab1cD2eF3gH4iJ5kL6mN7oP8qR9sT0uV1wX2yZ3aB4cD5eF6gH7iJ8kL9mN0oP1q",
        "ARC-Message-Signature: i=2; a=rsa-sha256; c=relaxed/relaxed; d=google.com; s=arc-20160816;",
        "        h=list-unsubscribe:list-subscribe:list-archive:list-help:list-post",
        "         :list-id:mailing-list:precedence:reply-to:to:subject:message-id:date",
        "         :from:mime-version:sender:dkim-signature;",
        "        bh=Qr5tY7uI9oP1aS3dF5gH7jK9lZ1xC3vB5nM7qW9eR1t=;",
        "        b=Cd3eF4gH5iJ6kL7mN8oP9qR0sT1uV2wX3yZ4aB5cD6eF7gH8iJ9kL0mN1oP2qR3s",
        "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed;",
        "        d=googlegroups.com; s=20230601; t=1715760000; x=1716364800;",
        "        h=list-unsubscribe:list-subscribe:list-archive:list-help:list-post",
        "         :list-id:mailing-list:precedence:reply-to:x-original-from",
        "         :x-original-authentication-results:x-original-sender:to:subject",
        "         :message-id:date:from:mime-version:sender:from:to:cc:subject:date",
        "         :message-id:reply-to;",
        "        bh=Qr5tY7uI9oP1aS3dF5gH7jK9lZ1xC3vB5nM7qW9eR1t=;",
        "        b=Ef5gH6iJ7kL8mN9oP0qR1sT2uV3wX4yZ5aB6cD7eF8gH9iJ0kL1mN2oP3qR4sT5u",
        "Sender: tools@googlegroups.com",
        "X-BeenThere: tools@googlegroups.com",
        "MIME-Version: 1.0",
        "From: \"'Ana Ruiz' via Plant Tools\" <tools@googlegroups.com>",
        "Date: Wed, 15 May 2024 10:00:00 +0200",
        "Message-ID: <CAK7p2Qe0f1g2h3i4j5k6l7m8n9o0p1q2r3s4t5@mail.gmail.com>",
        "Subject: [tools] Valve log export",
        "To: Plant Tools <tools@googlegroups.com>",
        "Content-Type: text/plain; charset=\"UTF-8\"",
        "X-Original-Sender: ana.ruiz@example.org",
        "X-Original-Authentication-Results: gmr-mx.google.com; dkim=pass header.i=@example.org;",
        "       dmarc=pass (p=REJECT sp=REJECT dis=NONE) header.from=example.org",
        "X-Original-From: Ana Ruiz <ana.ruiz@example.org>",
        "Reply-To: Ana Ruiz <ana.ruiz@example.org>",
        "Precedence: list",
        "Mailing-list: list tools@googlegroups.com; contact tools+owners@googlegroups.com",
        "List-ID: <tools.googlegroups.com>",
        "List-Post: <https://groups.google.com/group/tools/post>, <mailto:tools@googlegroups.com>",
        "List-Help: <https://groups.google.com/support/>, <mailto:tools+help@googlegroups.com>",
        "List-Archive: <https://groups.google.com/group/tools/>",
        "List-Unsubscribe: <mailto:googlegroups-manage+123456789012+unsubscribe@googlegroups.com>,",
        " <https://groups.google.com/group/tools/subscribe>",
    });
    QTest::newRow("mailing list: its From, though X-Original-From follows")
        << googleGroups << "From:" << "\"'Ana Ruiz' via Plant Tools\" <tools@googlegroups.com>";
    QTest::newRow("mailing list: its Subject") << googleGroups << "Subject:" << "[tools] Valve log export";
    QTest::newRow("X-Original-From read by its own name")
        << googleGroups << "X-Original-From:" << "Ana Ruiz <ana.ruiz@example.org>";

    // An older list server adds its Resent- lines and list lines at the end.
    const QString resentList = topReply({
        "Return-Path: <bounce-tools=pat=example.net@lists.example.org>",
        "Received: from lists.example.org (lists.example.org [198.51.100.7])",
        "\tby mx.example.net (Postfix) with ESMTP id 4VfL0d3K2Wz9t",
        "\tfor <pat@example.net>; Wed, 15 May 2024 10:02:11 +0200 (CEST)",
        "From: Lee Park <lee.park@example.com>",
        "To: tools@lists.example.org",
        "Subject: Re: Valve log export",
        "Date: Wed, 15 May 2024 10:01:58 +0200",
        "Message-ID: <87h6f2x3qz.fsf@example.com>",
        "X-Mailing-List: <tools@lists.example.org> archive/latest/4312",
        "X-Loop: tools@lists.example.org",
        "List-Id: <tools.lists.example.org>",
        "List-Post: <mailto:tools@lists.example.org>",
        "List-Unsubscribe: <mailto:tools-request@lists.example.org?subject=unsubscribe>",
        "Precedence: list",
        "Resent-Sender: tools-request@lists.example.org",
        "Resent-Date: Wed, 15 May 2024 08:02:10 +0000 (UTC)",
        "Resent-From: tools@lists.example.org",
    });
    QTest::newRow("list with Resent-From after From: the From")
        << resentList << "From:" << "Lee Park <lee.park@example.com>";

    const QString plain = topReply({
        "Return-Path: <juergen@example.org>",
        "X-Original-To: pat@example.net",
        "Delivered-To: pat@example.net",
        "Received: from mail.example.org (mail.example.org [192.0.2.10])",
        "\tby mx.example.net (Postfix) with ESMTPS id 4VfKx21Qz5z9s",
        "\tfor <pat@example.net>; Wed, 15 May 2024 09:12:03 +0200 (CEST)",
        "Message-ID: <2f1c9a4e-77b0-4c1e-9d0a-5c3e1b2a8f10@example.org>",
        "Date: Wed, 15 May 2024 09:12:01 +0200",
        "MIME-Version: 1.0",
        "User-Agent: Mozilla Thunderbird",
        "To: pat@example.net",
        "From: =?UTF-8?Q?J=C3=BCrgen_Wei=C3=9F?= <juergen@example.org>",
        "Subject: Pumpe 3 =?UTF-8?Q?l=C3=A4uft_nicht?=",
        "Content-Type: text/plain; charset=UTF-8; format=flowed",
        "Content-Transfer-Encoding: 8bit",
    });
    QTest::newRow("unsigned message: the sender") << plain << "From:"
                                                  << "=?UTF-8?Q?J=C3=BCrgen_Wei=C3=9F?= <juergen@example.org>";
    QTest::newRow("unsigned message: the subject") << plain << "Subject:" << "Pumpe 3 =?UTF-8?Q?l=C3=A4uft_nicht?=";

    QTest::newRow("a long display name folded before the address is joined")
        << topReply({"From: \"Very Long Display Name of the Regional Water Board Control Room\"",
                     " <alerts@water.example>",
                     "To: pat@example.net"})
        << "From:" << "\"Very Long Display Name of the Regional Water Board Control Room\" <alerts@water.example>";
    QTest::newRow("a subject folded between encoded-words keeps the blank")
        << topReply({"Subject: =?UTF-8?Q?Pumpe_3_l=C3=A4uft?=", " =?UTF-8?Q?_nicht_mehr?=", "To: pat@example.net"})
        << "Subject:" << "=?UTF-8?Q?Pumpe_3_l=C3=A4uft?= =?UTF-8?Q?_nicht_mehr?=";
    QTest::newRow("a fold over several lines with a tab keeps the tab")
        << topReply({"Subject: Alarm:", "\tpump 3", "\tstopped", "From: plc@example.org"})
        << "Subject:" << "Alarm:\tpump 3\tstopped";
    QTest::newRow("a value folded right after the name loses the blank")
        << topReply({"Subject:", " Pump 3 stopped"}) << "Subject:" << "Pump 3 stopped";
    QTest::newRow("a name inside another header's value does not count")
        << topReply({"X-Note: see From: below", "From: real@example.org"}) << "From:" << "real@example.org";
    QTest::newRow("a subject quoting From: is not the sender")
        << topReply({"Subject: Fwd: From: the boss", "From: clerk@example.org"}) << "From:" << "clerk@example.org";
    QTest::newRow("a name only inside values gives nothing")
        << topReply({"X-Note: see From: below", "Subject: Re: From: missing"}) << "From:" << "";
    QTest::newRow("a continuation line starting with the name does not count")
        << topReply({"Subject: first", " From: inside", "From: outside@example.org"}) << "From:"
        << "outside@example.org";
    QTest::newRow("a field name in lower case counts") << topReply({"from: a@example.org"}) << "From:"
                                                       << "a@example.org";
    QTest::newRow("an mbox From line is not a header line")
        << topReply({"From ana@example.org Wed May 15 10:00:00 2024", "Subject: x"}) << "From:" << "";
}

void tst_MailText::headerValue()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QCOMPARE(::headerValue(text, name), value);
}

void tst_MailText::encodedWords_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("decoded");

    QTest::newRow("plain text unchanged") << "Hello = there ?=" << "Hello = there ?=";
    QTest::newRow("Q, UTF-8") << "=?UTF-8?Q?Gr=C3=BC=C3=9Fe?=" << QStringLiteral("Grüße");
    QTest::newRow("Q, underscore is a blank") << "=?utf-8?q?Gr=C3=BC=C3=9Fe_aus_Wien?=" << QStringLiteral("Grüße aus Wien");
    QTest::newRow("B, UTF-8") << "=?UTF-8?B?R3LDvMOfZQ==?=" << QStringLiteral("Grüße");
    QTest::newRow("Latin-1") << "=?ISO-8859-1?Q?Gr=FC=DFe?=" << QStringLiteral("Grüße");
    QTest::newRow("Windows code page") << "=?windows-1252?Q?=80_10?=" << QStringLiteral("€ 10");
    QTest::newRow("text around a word") << "Re: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?= aus Wien"
                                        << QStringLiteral("Re: Grüße aus Wien");
    QTest::newRow("blanks between words go") << "=?UTF-8?Q?Gr=C3=BC?=  \t=?UTF-8?Q?=C3=9Fe?="
                                             << QStringLiteral("Grüße");
    QTest::newRow("character split over two words") << "=?UTF-8?B?R3LD?= =?UTF-8?B?vMOfZQ==?="
                                                    << QStringLiteral("Grüße");
    QTest::newRow("different charsets side by side") << "=?ISO-8859-1?Q?=FC?= =?UTF-8?Q?=C3=BC?="
                                                     << QStringLiteral("üü");
    QTest::newRow("language tag") << "=?UTF-8*de?Q?Gr=C3=BC=C3=9Fe?=" << QStringLiteral("Grüße");
    QTest::newRow("unknown charset stays") << "=?x-unknown-set?Q?abc?=" << "=?x-unknown-set?Q?abc?=";
    QTest::newRow("broken Q stays") << "=?UTF-8?Q?Gr=C?=" << "=?UTF-8?Q?Gr=C?=";
    QTest::newRow("broken B stays") << "=?UTF-8?B?R3L*?=" << "=?UTF-8?B?R3L*?=";
    QTest::newRow("blank after a broken word kept") << "=?UTF-8?Q?=Z?= =?UTF-8?Q?ok?="
                                                    << "=?UTF-8?Q?=Z?= ok";
}

void tst_MailText::encodedWords()
{
    QFETCH(QString, value);
    QFETCH(QString, decoded);
    QCOMPARE(decodeEncodedWords(value), decoded);
}

void tst_MailText::replyText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wasUtf8");

    QTest::newRow("ASCII") << QByteArray("+OK 2 300\r\n") << "+OK 2 300\r\n" << true;
    QTest::newRow("UTF-8") << QByteArray("Subject: Gr\xC3\xBC\xC3\x9F" "e\r\n") << QStringLiteral("Subject: Grüße\r\n")
                           << true;
    QTest::newRow("not UTF-8: one byte per character") << QByteArray("Subject: Gr\xFC\xDF" "e\r\n")
                                                       << QStringLiteral("Subject: Grüße\r\n") << false;
    QTest::newRow("cut-off UTF-8 sequence: Latin-1") << QByteArray("x\xC3") << QStringLiteral("x\u00C3") << false;
    QTest::newRow("a byte-order mark before UTF-8 is skipped")
        << QByteArray("\xEF\xBB\xBF+OK \xC3\xA9t\xC3\xA9\r\n") << QStringLiteral("+OK été\r\n") << true;
}

void tst_MailText::replyText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(bool, wasUtf8);
    QCOMPARE(replyToText(bytes), text);
    bool readAsUtf8 = !wasUtf8;
    QCOMPARE(utf8OrLatin1(bytes, &readAsUtf8), text);
    QCOMPARE(readAsUtf8, wasUtf8);
}

void tst_MailText::logTextSpellsOutLineEnds()
{
    QCOMPARE(escapedForLog("+OK\r\nFrom: x\r\n.\r\n"), QStringLiteral("+OK\\r\\nFrom: x\\r\\n.\\r\\n"));
}

void tst_MailText::logText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("most");
    QTest::addColumn<QString>("logged");

    QTest::newRow("a backslash is doubled, so an escape in the text cannot pass for one")
        << QByteArray("a\\r\\") << 200 << QStringLiteral("a\\\\r\\\\");
    QTest::newRow("other control bytes are spelt out in hex")
        << QByteArray("\0\t\x1b[2J\x7f", 7) << 200 << QStringLiteral("\\x00\\x09\\x1b[2J\\x7f");
    QTest::newRow("a C1 control read from Latin-1 is spelt out") << QByteArray("-ERR \x85\xE9") << 200
                                                                << QStringLiteral("-ERR \\x85\u00E9");
    QTest::newRow("non-ASCII letters are kept") << QByteArray("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC") << 200
                                                << QStringLiteral("Grüße €");
    QTest::newRow("longer text is cut at the most, with dots") << QByteArray("abcdef") << 3
                                                               << QStringLiteral("abc...");
    QTest::newRow("text of exactly the most is whole") << QByteArray("abc") << 3 << QStringLiteral("abc");
    QTest::newRow("the most counts characters, not their spelling")
        << QByteArray("\r\n\r\n") << 2 << QStringLiteral("\\r\\n...");
}

void tst_MailText::logText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, most);
    QFETCH(QString, logged);
    QCOMPARE(escapedForLog(bytes, most), logged);
}

void tst_MailText::capabilities_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("pipelining");
    QTest::newRow("Dovecot's list") << "+OK\r\nCAPA\r\nTOP\r\nUIDL\r\nRESP-CODES\r\nPIPELINING\r\n"
                                       "AUTH-RESP-CODE\r\n.\r\n"
                                    << true;
    QTest::newRow("in small letters") << "+OK Capability list follows\r\npipelining\r\n.\r\n" << true;
    QTest::newRow("not listed") << "+OK\r\nTOP\r\nUSER\r\nSASL PLAIN\r\n.\r\n" << false;
    QTest::newRow("only as another's argument") << "+OK\r\nX-NOTE PIPELINING\r\n.\r\n" << false;
    QTest::newRow("a longer name") << "+OK\r\nPIPELINING-LATER\r\n.\r\n" << false;
    QTest::newRow("refused") << "-ERR PIPELINING unknown\r\n" << false;
    QTest::newRow("in the status line only") << "+OK PIPELINING\r\n.\r\n" << false;
}

void tst_MailText::capabilities()
{
    QFETCH(QString, reply);
    QFETCH(bool, pipelining);
    QCOMPARE(capabilityListed(reply, QLatin1String("PIPELINING")), pipelining);
}

void tst_MailText::uniqueIdListing_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<QByteArray>>("ids");
    QTest::addColumn<QString>("problem");

    const int listed = int(UniqueIdListing::Status::Listed);
    const int refused = int(UniqueIdListing::Status::Refused);
    const int malformed = int(UniqueIdListing::Status::Malformed);
    const QString longest(70, QLatin1Char('~'));
    QTest::newRow("RFC 1939's example") << "+OK\r\n1 whqtswO00WBw418f9t5JxYwZ\r\n2 QhdPYR:00WBw1Ph7x7\r\n.\r\n"
                                        << listed
                                        << QList<QByteArray>{"whqtswO00WBw418f9t5JxYwZ", "QhdPYR:00WBw1Ph7x7"}
                                        << "";
    QTest::newRow("Dovecot's, with text on the status line")
        << "+OK unique-id listing follows\r\n1 00000001578a3c1f\r\n.\r\n" << listed
        << QList<QByteArray>{"00000001578a3c1f"} << "";
    QTest::newRow("no messages") << "+OK\r\n.\r\n" << listed << QList<QByteArray>{} << "";
    QTest::newRow("70 characters, the most") << "+OK\r\n1 " + longest + "\r\n.\r\n" << listed
                                             << QList<QByteArray>{longest.toLatin1()} << "";
    QTest::newRow("refused") << "-ERR unknown command\r\n" << refused << QList<QByteArray>{} << "";
    QTest::newRow("neither +OK nor -ERR") << "* 1 a\r\n.\r\n" << malformed << QList<QByteArray>{}
                                          << "the reply is neither +OK nor -ERR";
    QTest::newRow("no end line") << "+OK\r\n1 a\r\n" << malformed << QList<QByteArray>{}
                                 << "the reply does not end with a line \".\"";
    QTest::newRow("numbers out of order") << "+OK\r\n2 b\r\n1 a\r\n.\r\n" << malformed << QList<QByteArray>{}
                                          << "line 1 does not begin with message number 1";
    QTest::newRow("a number left out") << "+OK\r\n1 a\r\n3 c\r\n.\r\n" << malformed << QList<QByteArray>{}
                                       << "line 2 does not begin with message number 2";
    QTest::newRow("no id") << "+OK\r\n1\r\n.\r\n" << malformed << QList<QByteArray>{}
                           << "line 1 holds no unique id of 1 to 70 printable characters";
    QTest::newRow("two blanks") << "+OK\r\n1  a\r\n.\r\n" << malformed << QList<QByteArray>{}
                                << "line 1 holds no unique id of 1 to 70 printable characters";
    QTest::newRow("71 characters") << "+OK\r\n1 " + longest + "~\r\n.\r\n" << malformed << QList<QByteArray>{}
                                   << "line 1 holds no unique id of 1 to 70 printable characters";
    QTest::newRow("a control character") << "+OK\r\n1 a\tb\r\n.\r\n" << malformed << QList<QByteArray>{}
                                         << "line 1 holds no unique id of 1 to 70 printable characters";
    QTest::newRow("a bare line feed") << "+OK\r\n1 a\n2 b\r\n.\r\n" << malformed << QList<QByteArray>{}
                                      << "line 1 holds no unique id of 1 to 70 printable characters";
    QTest::newRow("beyond ASCII") << "+OK\r\n1 gr\u00fc\u00df\r\n.\r\n" << malformed << QList<QByteArray>{}
                                  << "line 1 holds no unique id of 1 to 70 printable characters";
    QTest::newRow("the same id twice") << "+OK\r\n1 a\r\n2 b\r\n3 a\r\n.\r\n" << malformed
                                       << QList<QByteArray>{} << "line 3 repeats the id of an earlier message";
    QTest::newRow("a number too large") << "+OK\r\n18446744073709551617 a\r\n.\r\n" << malformed
                                        << QList<QByteArray>{} << "line 1 does not begin with message number 1";
}

void tst_MailText::uniqueIdListing()
{
    QFETCH(QString, reply);
    QFETCH(int, status);
    QFETCH(QList<QByteArray>, ids);
    QFETCH(QString, problem);
    const UniqueIdListing listing = parseUniqueIdListing(reply);
    QCOMPARE(int(listing.status), status);
    QCOMPARE(listing.ids, ids);
    QCOMPARE(listing.problem, problem);
}

QTEST_GUILESS_MAIN(tst_MailText)
#include "tst_mailtext.moc"
