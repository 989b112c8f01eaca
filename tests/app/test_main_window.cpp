#include "AppFixture.h"
#include "InterfaceCaptions.h"
#include "LanguageListDelegate.h"
#include "LanguageFlags.h"
#include "LanguageTable.h"
#include "TForm4.h"
#include "TTransfer.h"
#include "TranslationController.h"
#include "WindowTranslation.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init() { m_fixture = std::make_unique<AppFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void firstStartUsesDefaults();
    void storedSettingsAreApplied();
    void simplifiedChineseSystemEndsAtOnce();
    void wrongTypeEndsStartUpAtThatStep();
    void shutDownWritesTheStore();
    void proxyRuleAtStartAndClose();
    void agentUnavailableFromWindowsEight();
    void resizeSharesThePaneHeight();
    void swapExchangesTheChoices();
    void detectLanguageSwitchesTheSource();
    void layoutAndMenus();
    void languageListsDrawFlags();
    void readOptionsFlipTogether();
    void validationMessages();
    void failingServiceGoesToTheErrorReport();
    void translationsAppendAsLines_data();
    void translationsAppendAsLines();

private:
    std::unique_ptr<AppFixture> m_fixture;
};

void TestMainWindow::firstStartUsesDefaults()
{
    qputenv("LANG", "de_DE.UTF-8");
    qputenv("http_proxy", "http://gateway:8080");  // not consulted without a stored choice
    qunsetenv("LINGUARO_WINVER");
    TForm1 form;
    // the components are in place: Merlin comes, and nothing is asked or fetched
    QCOMPARE(m_fixture->prompts.errors, QStringList());
    QCOMPARE(m_fixture->prompts.messages, QStringList());
    QCOMPARE(form.CharacterName, QString("Merlin"));
    QCOMPARE(form.windowTitle(), QString("Linguaro Translator Pro 6.2"));
    QCOMPARE(form.statusText(), QString("Ready."));
    QCOMPARE(form.wl_srclang->currentIndex(), 0);
    QCOMPARE(form.wl_srclang->currentText(), QString("English"));
    QCOMPARE(form.wl_trglang->currentText(), QString("French"));
    QCOMPARE(form.wl_glossary->currentText(), QString("General"));
    QCOMPARE(form.InterfaceLanguage, QString("German"));
    QCOMPARE(form.Nouveau1->title(), QString("&Datei"));
    QVERIFY(form.German2->isChecked());
    QCOMPARE(form.StartCharacter, QString());
    QVERIFY(!form.Proxy.UseProxy);
    QCOMPARE(form.WindowsVersion, 0);
    QCOMPARE(form.WindowsName, QString("Microsoft Windows 3.11"));
    QVERIFY(!form.AgentUnavailable);
    QVERIFY(!form.EndRequested);
    QVERIFY(form.ComboBox2->count() > 0);
    QCOMPARE(form.ComboBox2->currentText(), form.RichEdit1->font().family());
    QCOMPARE(form.RichEdit1->font().pointSize(), 10);
    QVERIFY(!QFile::exists(m_fixture->storePath()));  // reading never creates the store
}

void TestMainWindow::storedSettingsAreApplied()
{
    m_fixture->writeStore("\"src\"=dword:00000003\n\"trg\"=dword:00000036\n\"lang\"=\"\"\n"
                          "\"character\"=\"Genie\"\n\"voice\"=\"Russian\"\n\"SerbianCyrillic\"=dword:00000001\n");
    qputenv("LANG", "fr_FR.UTF-8");
    TForm1 form;
    QVERIFY(m_fixture->prompts.errors.isEmpty());
    QCOMPARE(form.wl_srclang->currentText(), QString("Spanish"));
    QCOMPARE(form.wl_trglang->currentIndex(), -1);  // 54 is past the list
    QCOMPARE(form.InterfaceLanguage, QString("English"));
    QCOMPARE(form.Nouveau1->title(), QString("&File"));
    QCOMPARE(form.StartCharacter, QString("Genie"));
    QCOMPARE(form.VoiceName, QString("Russian"));
    QVERIFY(form.SerbianCyrillic->isChecked());

    form.close();
    const QByteArray text = m_fixture->storeText();
    QVERIFY(text.contains("\"src\"=dword:00000003\n"));
    QVERIFY(text.contains("\"trg\"=dword:00000036\n"));  // no selection: the stored value stays
    QVERIFY(text.contains("\"lang\"=\"English\"\n"));
    QVERIFY(text.contains("\"character\"=\"\"\n"));  // no character was loaded in this run
    QVERIFY(text.contains("\"voice\"=\"Russian\"\n"));
}

void TestMainWindow::simplifiedChineseSystemEndsAtOnce()
{
    qputenv("LANG", "zh_CN.UTF-8");
    m_fixture->writeStore("\"lang\"=\"German\"\n\"src\"=\"bad\"\n");  // never read
    TForm1 form;
    QVERIFY(form.EndRequested);
    QVERIFY(m_fixture->prompts.errors.isEmpty());
    QCOMPARE(form.windowTitle(), QString());

    qputenv("LANG", "zh_TW.UTF-8");
    m_fixture->writeStore("");
    TForm1 taiwan;
    QVERIFY(!taiwan.EndRequested);
    QCOMPARE(taiwan.InterfaceLanguage, QString("English"));
}

void TestMainWindow::wrongTypeEndsStartUpAtThatStep()
{
    m_fixture->writeStore("\"src\"=dword:00000005\n\"trg\"=\"Spanish\"\n\"lang\"=\"German\"\n");
    TForm1 form;
    QCOMPARE(m_fixture->prompts.errors, QStringList{"Invalid data type for 'trg'"});
    QCOMPARE(form.wl_srclang->currentIndex(), 5);  // read before the failure
    QCOMPARE(form.wl_trglang->currentIndex(), 1);
    QCOMPARE(form.statusText(), QString("Ready."));
    // the later steps did not run: no caption, no interface language, no pane font
    QCOMPARE(form.windowTitle(), QString());
    QCOMPARE(form.InterfaceLanguage, QString("English"));
    QCOMPARE(form.Edit1->title(), QString("&Edit"));
    QCOMPARE(form.Copier1->text(), QString("&Copier"));

    // the window still works: closing it writes the store
    form.close();
    QVERIFY(m_fixture->storeText().contains("\"src\"=dword:00000005\n"));
    QVERIFY(m_fixture->storeText().contains("\"trg\"=dword:00000001\n"));
}

void TestMainWindow::shutDownWritesTheStore()
{
    {
        TForm1 form;
        form.wl_srclang->setCurrentIndex(9);
        form.wl_trglang->setCurrentIndex(-1);
        form.Spanish2->trigger();
        QCOMPARE(form.Nouveau1->title(), QString("&Archivo"));
        form.close();
        form.close();  // a second close writes nothing more
    }
    const QByteArray expected =
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Brenmark\\Linguaro]\n\"src\"=dword:00000009\n"
        "\"lang\"=\"Spanish\"\n\"character\"=\"\"\n\"voice\"=\"\"\n\"UseProxy\"=dword:00000000\n"
        "\"SerbianCyrillic\"=dword:00000000\n\"KeepHistory\"=dword:00000001\n\"ReuseTranslations\"=dword:00000001\n"
        "\"DetectSource\"=dword:00000001\n\"KeepFormatting\"=dword:00000000\n";
    QCOMPARE(m_fixture->storeText(), expected);
    const auto ownerGroupOther = QFileDevice::Permissions(0x7000 | 0x0070 | 0x0007);
    QCOMPARE(QFileInfo(m_fixture->storePath()).permissions() & ownerGroupOther,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    TForm1 again;
    QCOMPARE(again.wl_srclang->currentText(), QString("Russian"));
    QCOMPARE(again.wl_trglang->currentText(), QString("French"));
    QCOMPARE(again.InterfaceLanguage, QString("Spanish"));
    QVERIFY(again.Spanish2->isChecked());
}

void TestMainWindow::proxyRuleAtStartAndClose()
{
    const QByteArray stored = "\"UseProxy\"=dword:00000000\n\"ProxyAddr\"=\"old\"\n\"ProxyPort\"=\"3128\"\n"
                              "\"UserName\"=\"me\"\n\"Password\"=\"pw\"\n";
    m_fixture->writeStore(stored);
    {
        TForm1 form;  // proxy off, no system proxy: the stored strings stay untouched
        QVERIFY(!form.Proxy.UseProxy);
        QCOMPARE(form.Proxy.Address, QString());
        form.close();
    }
    QVERIFY(m_fixture->storeText().contains(stored));

    qputenv("http_proxy", "http://user:secret@gateway:8080/");
    {
        TForm1 form;  // off with the system proxy on: the system's address and port
        QVERIFY(form.Proxy.UseProxy);
        QCOMPARE(form.Proxy.Address, QString("gateway"));
        QCOMPARE(form.Proxy.Port, QString("8080"));
        QCOMPARE(form.Proxy.UserName, QString());
        form.close();
    }
    const QByteArray text = m_fixture->storeText();
    QVERIFY(text.contains("\"UseProxy\"=dword:00000001\n\"ProxyAddr\"=\"gateway\"\n\"ProxyPort\"=\"8080\"\n"
                          "\"UserName\"=\"\"\n\"Password\"=\"\"\n"));

    // the proxy dialog edits the window's proxy state, whichever way it closes
    TForm1 form;
    // the dialog opens once the menu is done with its event, with the answer waiting for it
    form.ProxyServer1->trigger();
    QTimer::singleShot(0, [&] {
        auto* dialog = form.findChild<TForm4*>();
        QVERIFY(dialog);
        dialog->Edit1->setText("proxy.lan");
        dialog->btnCancel->click();
    });
    QCoreApplication::sendPostedEvents();
    QCOMPARE(form.Proxy.Address, QString("proxy.lan"));
}

void TestMainWindow::agentUnavailableFromWindowsEight()
{
    qputenv("LINGUARO_WINVER", "nt 6.2 server");
    {
        TForm1 form;
        QCOMPARE(form.WindowsVersion, 18);
        QCOMPARE(form.WindowsName, QString("Microsoft Windows Server 2012"));
        QVERIFY(form.AgentUnavailable);
    }
    qputenv("LINGUARO_WINVER", "nt 6.1 workstation");
    TForm1 form;
    QCOMPARE(form.WindowsName, QString("Microsoft Windows 7"));
    QVERIFY(!form.AgentUnavailable);
    QVERIFY(form.CurrentCharacter);
}

void TestMainWindow::resizeSharesThePaneHeight()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto paneTotal = [&] { return form.RichEdit1->height() + form.RichEdit2->height(); };
    for (int total : {400, 401, 300}) {
        const int extra = form.height() - paneTotal();
        form.resize(form.width(), total + extra);
        QTRY_COMPARE(paneTotal(), total);
        QCOMPARE(form.RichEdit2->height(), total / 2);
        QCOMPARE(form.RichEdit1->height(), total - total / 2);
        QCOMPARE(form.RichEdit2->y(), form.RichEdit1->height());  // docked below the source pane
    }
}

void TestMainWindow::swapExchangesTheChoices()
{
    TForm1 form;
    form.ToolButton21->click();
    QCOMPARE(form.wl_srclang->currentText(), QString("French"));
    QCOMPARE(form.wl_trglang->currentText(), QString("English"));
    form.toolButton21Click();
    QCOMPARE(form.wl_srclang->currentIndex(), 0);
    QCOMPARE(form.wl_trglang->currentIndex(), 1);

    form.wl_srclang->setCurrentIndex(-1);
    form.wl_trglang->setCurrentIndex(15);
    form.toolButton21Click();
    QCOMPARE(form.wl_srclang->currentIndex(), 15);
    QCOMPARE(form.wl_trglang->currentIndex(), -1);  // no selection passes over
    QCOMPARE(form.wl_glossary->currentIndex(), 0);
}

void TestMainWindow::detectLanguageSwitchesTheSource()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.RichEdit1->setFocus();
    const struct {
        const char* text;
        int source;  // the source list afterwards
        const char* status;
    } cases[] = {
        {"Nous avons passé une semaine merveilleuse à la montagne avec toute la famille.", 1, "Detected: French ("},
        {"Hier", 1, "Cannot tell the language: the text is too short."},
        {"Gisteren zijn we met de hele familie naar het strand gegaan om te zwemmen.", 6, "Detected: Dutch ("},
        {"Euskara ikasten ari naiz eta oso hizkuntza polita eta interesgarria iruditzen zait benetan.", 6,
         "Cannot tell the language: it is none of the listed languages."},
    };
    for (const auto& c : cases) {
        form.RichEdit1->setPlainText(QString::fromUtf8(c.text));
        QTest::keyClick(form.RichEdit1, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(form.wl_srclang->currentIndex(), c.source);
        QVERIFY2(form.statusText().startsWith(QLatin1String(c.status)), qPrintable(form.statusText()));
        QCOMPARE(form.RichEdit1->toPlainText(), QString::fromUtf8(c.text));  // the key edits nothing
    }
    // the list's second Dutch entry is kept for a Dutch text; Cyrillic Serbian is not Croatian
    form.wl_srclang->setCurrentIndex(16);
    form.DetectLanguage1->trigger();
    QCOMPARE(form.wl_srclang->currentIndex(), 16);
    form.RichEdit1->setPlainText(
        QString::fromUtf8("Јуче смо цео дан шетали по граду и разгледали старе цркве и тргове."));
    form.wl_srclang->setCurrentIndex(LanguageTable::positionOf("hr"));
    form.DetectLanguage1->trigger();
    QCOMPARE(form.wl_srclang->currentIndex(), LanguageTable::positionOf("sr"));

    // in every interface language the Translate menu's items have letters of their own
    for (int column = 0; column < interfaceLanguageItemNames().size(); ++column) {
        applyInterfaceCaptions(&form, column);
        QSet<QChar> letters;
        for (QAction* item : form.ranslate1->actions()) {
            const qsizetype amp = item->text().indexOf('&');
            QVERIFY2(amp >= 0 && !letters.contains(item->text().at(amp + 1).toLower()), qPrintable(item->text()));
            letters << item->text().at(amp + 1).toLower();
        }
        QCOMPARE(letters.size(), 3);
    }
    QCOMPARE(form.DetectLanguage1->text(), QString("Taal &herkennen"));
}

void TestMainWindow::layoutAndMenus()
{
    TForm1 form;
    QStringList titles;
    for (QAction* a : form.menuBar()->actions())
        titles << a->text();
    QCOMPARE(titles, QStringList({"&File", "&Edit", "&Translate", "&Options", "&Tools", "&Help"}));
    QCOMPARE(form.ranslate2->shortcut(), QKeySequence("Ctrl+T"));
    QCOMPARE(form.FindNext1->shortcut(), QKeySequence("F3"));
    QCOMPARE(form.ToolButton21->text(), QString("&Swap"));
    QVERIFY(form.ReadAloud->isCheckable() && !form.ReadAloud->isChecked());
    QVERIFY(form.CopyToClipboard->isCheckable() && !form.CopyToClipboard->isChecked());
    QVERIFY(form.IdentifyLang->isChecked());
    QVERIFY(form.SerbianCyrillic->isCheckable() && !form.SerbianCyrillic->isChecked());
    QCOMPARE(form.SerbianCyrillic->text(), QString("Serbian in Cyrillic"));
    QVERIFY(form.KeepHistory->isCheckable() && form.KeepHistory->isChecked());
    QCOMPARE(form.KeepHistory->text(), QString("Keep a history of translations"));
    QVERIFY(form.ReuseTranslations->isCheckable() && form.ReuseTranslations->isChecked());
    QCOMPARE(form.ReuseTranslations->text(), QString("Reuse earlier translations"));
    QVERIFY(form.DetectSource->isCheckable() && form.DetectSource->isChecked());
    QCOMPARE(form.Misc1->actions().last(), form.KeepFormatting);
    QCOMPARE(form.DetectSource->text(), QString("Detect the source language"));
    // greyed out until the service says the route takes HTML
    QVERIFY(form.KeepFormatting->isCheckable() && !form.KeepFormatting->isChecked()
            && !form.KeepFormatting->isEnabled());
    QCOMPARE(form.KeepFormatting->text(), QString("Keep formatting"));
    // File > Translate document... sits right under Open, and in every interface language its letter is its own
    const QList<QAction*> fileItems = form.Nouveau1->actions();
    QCOMPARE(fileItems.indexOf(form.TranslateDocument1), fileItems.indexOf(form.Ouvrir1) + 1);
    QVERIFY(form.TranslateDocument1->isEnabled() && form.ToolButtonTranslateDocument->isEnabled());
    const auto letter = [](const QAction* item) {
        const qsizetype amp = item->text().indexOf('&');
        return amp < 0 ? QChar() : item->text().at(amp + 1).toLower();
    };
    for (int column = 0; column < interfaceLanguageItemNames().size(); ++column) {
        applyInterfaceCaptions(&form, column);
        QVERIFY(!letter(form.TranslateDocument1).isNull());
        for (const QAction* item : fileItems)
            QVERIFY2(item == form.TranslateDocument1 || letter(item) != letter(form.TranslateDocument1),
                     qPrintable(item->text()));
    }
    QCOMPARE(form.TS1->actions().size(), 14);  // two options, a separator, eleven voices
    QVERIFY(form.AE->isChecked());
    QCOMPARE(form.InstallTextToSpeechEngine1->actions().size(), 11);
    QCOMPARE(form.wl_glossary->count(), 21);
    QCOMPARE(form.wl_glossary->maxVisibleItems(), 22);
    QCOMPARE(form.wl_srclang->count(), 54);
    QCOMPARE(form.wl_trglang->maxVisibleItems(), 54);
    QCOMPARE(form.ComboBox1->currentText(), QString("10"));
    // commands whose work is not built in yet are offered disabled, never faked
    QVERIFY(form.Install1->isEnabled());
    // a version without the character: its commands are off
    for (QAction* a : {form.Merlin2, form.AE})
        QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
    QVERIFY(!form.ToolButton22->isEnabled());
    QVERIFY(form.ToolButton20->isEnabled());
    // the window's transfer component starts empty, with its default properties and no handlers
    QVERIFY(form.Transfer1);
    QCOMPARE(form.Transfer1->Items.Count(), 0);
    QVERIFY(!form.Transfer1->OnError);
    // every object the interface languages address is present
    form.German2->trigger();
    QCOMPARE(form.ToolButton21->toolTip(), QString("Die Ausgangssprache und die Zielsprache austauschen"));
    QCOMPARE(form.ToolButton21->text(), QString("&Swap"));
    QCOMPARE(form.Cut1->text(), QString("Ausschneiden"));
    QCOMPARE(form.InterfaceLanguage, QString("German"));
}

void TestMainWindow::languageListsDrawFlags()
{
    TForm1 form;
    auto* delegate = qobject_cast<LanguageListDelegate*>(form.wl_srclang->itemDelegate());
    QVERIFY(delegate);
    QStyleOptionViewItem option;
    const QModelIndex index = form.wl_srclang->model()->index(22, 0);
    QCOMPARE(delegate->sizeHint(option, index).height(), 14);

    // one item drawn into an image: flag at the top-left, name behind it
    QImage canvas(200, 14, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    option.rect = QRect(0, 0, 200, 14);
    option.palette.setColor(QPalette::Base, Qt::white);
    option.palette.setColor(QPalette::Text, Qt::black);
    {
        QPainter painter(&canvas);
        delegate->paint(&painter, option, index);
    }
    const QImage flag = LanguageTable::flagImage(22);
    QCOMPARE(canvas.pixelColor(3, 3), flag.pixelColor(3, 3));
    bool textDrawn = false;
    for (int x = 18; x < 60 && !textDrawn; ++x)
        for (int y = 0; y < 14 && !textDrawn; ++y)
            textDrawn = canvas.pixelColor(x, y).lightness() < 128;
    QVERIFY(textDrawn);
    for (int y = 0; y < 14; ++y)
        QCOMPARE(canvas.pixelColor(17, y), QColor(Qt::white));  // the 2-pixel gap
}

void TestMainWindow::readOptionsFlipTogether()
{
    TForm1 form;
    QVERIFY(!form.ReadSrc->isChecked() && form.ReadTgt->isChecked());
    form.ReadSrc->trigger();
    QVERIFY(form.ReadSrc->isChecked() && !form.ReadTgt->isChecked());
    form.ReadTgt->trigger();
    QVERIFY(!form.ReadSrc->isChecked() && form.ReadTgt->isChecked());
    form.ReadTgt->setChecked(true);
    form.ReadTgt->trigger();
    QVERIFY(form.ReadSrc->isChecked() && !form.ReadTgt->isChecked());
}

void TestMainWindow::validationMessages()
{
    // The built-in service, whose program is not beside this test: a run that
    // tried to start it before its checks would end in the error report.
    qunsetenv("LINGUARO_SERVICE_URL");
    TForm1 form;
    QStringList& seen = m_fixture->prompts.messages;
    form.RichEdit1->setPlainText(" ");
    form.ToolButton20->click();
    QTRY_COMPARE(seen, QStringList{"Nothing to translate!"});

    form.RichEdit1->setPlainText("\n");
    form.ranslate2->trigger();
    QTRY_COMPARE(seen.size(), 2);
    QCOMPARE(seen.last(), QString("Nothing to translate!"));

    form.RichEdit1->setPlainText("Hello");
    form.wl_srclang->setCurrentIndex(-1);
    QVERIFY(translateInWindow(form));
    QCOMPARE(seen.last(), QString("ERROR: Please select the source language!"));

    form.wl_srclang->setCurrentIndex(6);
    form.wl_trglang->setCurrentIndex(-1);
    QVERIFY(translateInWindow(form));
    QCOMPARE(seen.last(), QString("ERROR: Please select the destination language!"));

    form.wl_trglang->setCurrentIndex(15);  // the second "Dutch"
    QVERIFY(translateInWindow(form));
    QCOMPARE(seen.last(), QString("ERROR: Source language is the same as the destination language!"));
    QCOMPARE(seen.size(), 5);
    QVERIFY(m_fixture->prompts.errors.isEmpty());  // refused before any request
    QCOMPARE(form.statusText(), QString("Ready."));
    QCOMPARE(form.RichEdit2->toPlainText(), QString());
}

void TestMainWindow::failingServiceGoesToTheErrorReport()
{
    TForm1 form;
    form.RichEdit2->setPlainText("earlier result");
    form.RichEdit1->setPlainText("Hello world.");
    form.ToolButton20->click();
    QTRY_COMPARE(m_fixture->prompts.errors.size(), 1);
    QVERIFY(!m_fixture->prompts.errors.first().isEmpty());
    QCOMPARE(form.statusText(), QString("Translating from English to French... [0% Completed]"));
    QCOMPARE(form.RichEdit2->toPlainText(), QString("earlier result"));
}

// Each translation is a line of its own below what the pane holds, an empty
// one too; "|" stands for a pane cleared in between.
void TestMainWindow::translationsAppendAsLines_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("translations");
    QTest::addColumn<QString>("after");
    QTest::newRow("into an empty pane") << "" << QStringList{"A", "B"} << "A\nB";
    QTest::newRow("empty first") << "" << QStringList{"", "B"} << "\nB";
    QTest::newRow("two empty first") << "" << QStringList{"", "", "B"} << "\n\nB";
    QTest::newRow("empty below text") << "earlier" << QStringList{"", "B"} << "earlier\n\nB";
    QTest::newRow("empty last") << "" << QStringList{"A", ""} << "A\n";
    QTest::newRow("cleared after an empty one") << "" << QStringList{"", "|", "B"} << "B";
}

void TestMainWindow::translationsAppendAsLines()
{
    QFETCH(QString, before);
    QFETCH(QStringList, translations);
    QFETCH(QString, after);
    TForm1 form;
    form.RichEdit2->setPlainText(before);
    for (const QString& text : translations) {
        if (text == "|")
            form.RichEdit2->clear();
        else
            form.translation().appendTargetParagraph(text);
    }
    QCOMPARE(form.RichEdit2->toPlainText(), after);
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
