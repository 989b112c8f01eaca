#include "AppFixture.h"
#include "TranslationOptions.h"
#include "WindowDriver.h"
#include "InterfaceCaptions.h"
#include "LanguageListDelegate.h"
#include "LanguageFlags.h"
#include "LanguageTable.h"
#include "ProxyDialog.h"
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
    MainWindow form;
    // the components are in place: Merlin comes, and nothing is asked or fetched
    QCOMPARE(m_fixture->prompts.errors, QStringList());
    QCOMPARE(m_fixture->prompts.messages, QStringList());
    QCOMPARE(form.CharacterName, QString("Merlin"));
    QCOMPARE(form.windowTitle(), QString("Linguaro Translator Pro 6.2"));
    QCOMPARE(form.statusText(), QString("Ready."));
    QCOMPARE(ui(form).sourceList()->currentIndex(), 0);
    QCOMPARE(ui(form).sourceList()->currentText(), QString("English"));
    QCOMPARE(ui(form).targetList()->currentText(), QString("French"));
    QCOMPARE(ui(form).box(ObjectName::domainList)->currentText(), QString("General"));
    QCOMPARE(form.InterfaceLanguage, QString("German"));
    QCOMPARE(ui(form).menu(ObjectName::fileMenu)->title(), QString("&Datei"));
    QVERIFY(ui(form).item(ObjectName::germanItem)->isChecked());
    QCOMPARE(form.StartCharacter, QString());
    QVERIFY(!form.options().proxy.UseProxy);
    QCOMPARE(form.WindowsVersion, 0);
    QCOMPARE(form.WindowsName, QString("Microsoft Windows 3.11"));
    QVERIFY(!form.AgentUnavailable);
    QVERIFY(!form.EndRequested);
    QVERIFY(ui(form).box(ObjectName::fontNameBox)->count() > 0);
    QCOMPARE(ui(form).box(ObjectName::fontNameBox)->currentText(), ui(form).sourcePane()->font().family());
    QCOMPARE(ui(form).sourcePane()->font().pointSize(), 10);
    QVERIFY(!QFile::exists(m_fixture->storePath()));  // reading never creates the store
}

void TestMainWindow::storedSettingsAreApplied()
{
    m_fixture->writeStore("\"src\"=dword:00000003\n\"trg\"=dword:00000036\n\"lang\"=\"\"\n"
                          "\"character\"=\"Genie\"\n\"voice\"=\"Russian\"\n\"SerbianCyrillic\"=dword:00000001\n");
    qputenv("LANG", "fr_FR.UTF-8");
    MainWindow form;
    QVERIFY(m_fixture->prompts.errors.isEmpty());
    QCOMPARE(ui(form).sourceList()->currentText(), QString("Spanish"));
    QCOMPARE(ui(form).targetList()->currentIndex(), -1);  // 54 is past the list
    QCOMPARE(form.InterfaceLanguage, QString("English"));
    QCOMPARE(ui(form).menu(ObjectName::fileMenu)->title(), QString("&File"));
    QCOMPARE(form.StartCharacter, QString("Genie"));
    QCOMPARE(form.VoiceName, QString("Russian"));
    QVERIFY(ui(form).item(ObjectName::serbianCyrillic)->isChecked());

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
    MainWindow form;
    QVERIFY(form.EndRequested);
    QVERIFY(m_fixture->prompts.errors.isEmpty());
    QCOMPARE(form.windowTitle(), QString());

    qputenv("LANG", "zh_TW.UTF-8");
    m_fixture->writeStore("");
    MainWindow taiwan;
    QVERIFY(!taiwan.EndRequested);
    QCOMPARE(taiwan.InterfaceLanguage, QString("English"));
}

void TestMainWindow::wrongTypeEndsStartUpAtThatStep()
{
    m_fixture->writeStore("\"src\"=dword:00000005\n\"trg\"=\"Spanish\"\n\"lang\"=\"German\"\n");
    MainWindow form;
    QCOMPARE(m_fixture->prompts.errors, QStringList{"Invalid data type for 'trg'"});
    QCOMPARE(ui(form).sourceList()->currentIndex(), 5);  // read before the failure
    QCOMPARE(ui(form).targetList()->currentIndex(), 1);
    QCOMPARE(form.statusText(), QString("Ready."));
    // the later steps did not run: no caption, no interface language, no pane font
    QCOMPARE(form.windowTitle(), QString());
    QCOMPARE(form.InterfaceLanguage, QString("English"));
    QCOMPARE(ui(form).menu(ObjectName::editMenu)->title(), QString("&Edit"));
    QCOMPARE(ui(form).item(ObjectName::copyItem)->text(), QString("&Copier"));

    // the window still works: closing it writes the store
    form.close();
    QVERIFY(m_fixture->storeText().contains("\"src\"=dword:00000005\n"));
    QVERIFY(m_fixture->storeText().contains("\"trg\"=dword:00000001\n"));
}

void TestMainWindow::shutDownWritesTheStore()
{
    {
        MainWindow form;
        ui(form).sourceList()->setCurrentIndex(9);
        ui(form).targetList()->setCurrentIndex(-1);
        ui(form).item(ObjectName::spanishItem)->trigger();
        QCOMPARE(ui(form).menu(ObjectName::fileMenu)->title(), QString("&Archivo"));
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

    MainWindow again;
    QCOMPARE(ui(again).sourceList()->currentText(), QString("Russian"));
    QCOMPARE(ui(again).targetList()->currentText(), QString("French"));
    QCOMPARE(again.InterfaceLanguage, QString("Spanish"));
    QVERIFY(ui(again).item(ObjectName::spanishItem)->isChecked());
}

void TestMainWindow::proxyRuleAtStartAndClose()
{
    const QByteArray stored = "\"UseProxy\"=dword:00000000\n\"ProxyAddr\"=\"old\"\n\"ProxyPort\"=\"3128\"\n"
                              "\"UserName\"=\"me\"\n\"Password\"=\"pw\"\n";
    m_fixture->writeStore(stored);
    {
        MainWindow form;  // proxy off, no system proxy: the stored strings stay untouched
        QVERIFY(!form.options().proxy.UseProxy);
        QCOMPARE(form.options().proxy.Address, QString());
        form.close();
    }
    QVERIFY(m_fixture->storeText().contains(stored));

    qputenv("http_proxy", "http://user:secret@gateway:8080/");
    {
        MainWindow form;  // off with the system proxy on: the system's address and port
        QVERIFY(form.options().proxy.UseProxy);
        QCOMPARE(form.options().proxy.Address, QString("gateway"));
        QCOMPARE(form.options().proxy.Port, QString("8080"));
        QCOMPARE(form.options().proxy.UserName, QString());
        form.close();
    }
    const QByteArray text = m_fixture->storeText();
    QVERIFY(text.contains("\"UseProxy\"=dword:00000001\n\"ProxyAddr\"=\"gateway\"\n\"ProxyPort\"=\"8080\"\n"
                          "\"UserName\"=\"\"\n\"Password\"=\"\"\n"));

    // the proxy dialog edits the window's proxy state, whichever way it closes
    MainWindow form;
    // the dialog opens once the menu is done with its event, with the answer waiting for it
    ui(form).item(ObjectName::proxyServerItem)->trigger();
    QTimer::singleShot(0, [&] {
        auto* dialog = form.findChild<ProxyDialog*>();
        QVERIFY(dialog);
        dialog->addressEdit->setText("proxy.lan");
        dialog->cancelButton->click();
    });
    QCoreApplication::sendPostedEvents();
    QCOMPARE(form.options().proxy.Address, QString("proxy.lan"));
}

void TestMainWindow::agentUnavailableFromWindowsEight()
{
    qputenv("LINGUARO_WINVER", "nt 6.2 server");
    {
        MainWindow form;
        QCOMPARE(form.WindowsVersion, 18);
        QCOMPARE(form.WindowsName, QString("Microsoft Windows Server 2012"));
        QVERIFY(form.AgentUnavailable);
    }
    qputenv("LINGUARO_WINVER", "nt 6.1 workstation");
    MainWindow form;
    QCOMPARE(form.WindowsName, QString("Microsoft Windows 7"));
    QVERIFY(!form.AgentUnavailable);
    QVERIFY(form.CurrentCharacter);
}

void TestMainWindow::resizeSharesThePaneHeight()
{
    MainWindow form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto paneTotal = [&] { return ui(form).sourcePane()->height() + ui(form).targetPane()->height(); };
    for (int total : {400, 401, 300}) {
        const int extra = form.height() - paneTotal();
        form.resize(form.width(), total + extra);
        QTRY_COMPARE(paneTotal(), total);
        QCOMPARE(ui(form).targetPane()->height(), total / 2);
        QCOMPARE(ui(form).sourcePane()->height(), total - total / 2);
        QCOMPARE(ui(form).targetPane()->y(), ui(form).sourcePane()->height());  // docked below the source pane
    }
}

void TestMainWindow::swapExchangesTheChoices()
{
    MainWindow form;
    ui(form).button(ObjectName::swapButton)->click();
    QCOMPARE(ui(form).sourceList()->currentText(), QString("French"));
    QCOMPARE(ui(form).targetList()->currentText(), QString("English"));
    form.swapLanguages();
    QCOMPARE(ui(form).sourceList()->currentIndex(), 0);
    QCOMPARE(ui(form).targetList()->currentIndex(), 1);

    ui(form).sourceList()->setCurrentIndex(-1);
    ui(form).targetList()->setCurrentIndex(15);
    form.swapLanguages();
    QCOMPARE(ui(form).sourceList()->currentIndex(), 15);
    QCOMPARE(ui(form).targetList()->currentIndex(), -1);  // no selection passes over
    QCOMPARE(ui(form).box(ObjectName::domainList)->currentIndex(), 0);
}

void TestMainWindow::detectLanguageSwitchesTheSource()
{
    MainWindow form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    ui(form).sourcePane()->setFocus();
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
        ui(form).sourcePane()->setPlainText(QString::fromUtf8(c.text));
        QTest::keyClick(ui(form).sourcePane(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(ui(form).sourceList()->currentIndex(), c.source);
        QVERIFY2(form.statusText().startsWith(QLatin1String(c.status)), qPrintable(form.statusText()));
        QCOMPARE(ui(form).sourcePane()->toPlainText(), QString::fromUtf8(c.text));  // the key edits nothing
    }
    // the list's second Dutch entry is kept for a Dutch text; Cyrillic Serbian is not Croatian
    ui(form).sourceList()->setCurrentIndex(16);
    ui(form).item(ObjectName::detectLanguageItem)->trigger();
    QCOMPARE(ui(form).sourceList()->currentIndex(), 16);
    ui(form).sourcePane()->setPlainText(
        QString::fromUtf8("Јуче смо цео дан шетали по граду и разгледали старе цркве и тргове."));
    ui(form).sourceList()->setCurrentIndex(LanguageTable::positionOf("hr"));
    ui(form).item(ObjectName::detectLanguageItem)->trigger();
    QCOMPARE(ui(form).sourceList()->currentIndex(), LanguageTable::positionOf("sr"));

    // in every interface language the Translate menu's items have letters of their own
    for (int column = 0; column < interfaceLanguageItemNames().size(); ++column) {
        applyInterfaceCaptions(&form, column);
        QSet<QChar> letters;
        for (QAction* item : ui(form).menu(ObjectName::translateMenu)->actions()) {
            const qsizetype amp = item->text().indexOf('&');
            QVERIFY2(amp >= 0 && !letters.contains(item->text().at(amp + 1).toLower()), qPrintable(item->text()));
            letters << item->text().at(amp + 1).toLower();
        }
        QCOMPARE(letters.size(), 3);
    }
    QCOMPARE(ui(form).item(ObjectName::detectLanguageItem)->text(), QString("Taal &herkennen"));
}

void TestMainWindow::layoutAndMenus()
{
    MainWindow form;
    QStringList titles;
    for (QAction* a : form.menuBar()->actions())
        titles << a->text();
    QCOMPARE(titles, QStringList({"&File", "&Edit", "&Translate", "&Options", "&Tools", "&Help"}));
    QCOMPARE(ui(form).item(ObjectName::translateItem)->shortcut(), QKeySequence("Ctrl+T"));
    QCOMPARE(ui(form).item(ObjectName::findNextItem)->shortcut(), QKeySequence("F3"));
    QCOMPARE(ui(form).button(ObjectName::swapButton)->text(), QString("&Swap"));
    QVERIFY(ui(form).item(ObjectName::readAloud)->isCheckable() && !ui(form).item(ObjectName::readAloud)->isChecked());
    QVERIFY(ui(form).item(ObjectName::copyToClipboard)->isCheckable()
            && !ui(form).item(ObjectName::copyToClipboard)->isChecked());
    QVERIFY(ui(form).item(ObjectName::identifyLang)->isChecked());
    QVERIFY(ui(form).item(ObjectName::serbianCyrillic)->isCheckable()
            && !ui(form).item(ObjectName::serbianCyrillic)->isChecked());
    QCOMPARE(ui(form).item(ObjectName::serbianCyrillic)->text(), QString("Serbian in Cyrillic"));
    QVERIFY(ui(form).item(ObjectName::keepHistory)->isCheckable()
            && ui(form).item(ObjectName::keepHistory)->isChecked());
    QCOMPARE(ui(form).item(ObjectName::keepHistory)->text(), QString("Keep a history of translations"));
    QVERIFY(ui(form).item(ObjectName::reuseTranslations)->isCheckable()
            && ui(form).item(ObjectName::reuseTranslations)->isChecked());
    QCOMPARE(ui(form).item(ObjectName::reuseTranslations)->text(), QString("Reuse earlier translations"));
    QVERIFY(ui(form).item(ObjectName::detectSource)->isCheckable()
            && ui(form).item(ObjectName::detectSource)->isChecked());
    QCOMPARE(ui(form).menu(ObjectName::miscMenu)->actions().last(), ui(form).item(ObjectName::keepFormatting));
    QCOMPARE(ui(form).item(ObjectName::detectSource)->text(), QString("Detect the source language"));
    // greyed out until the service says the route takes HTML
    QVERIFY(ui(form).item(ObjectName::keepFormatting)->isCheckable()
            && !ui(form).item(ObjectName::keepFormatting)->isChecked()
            && !ui(form).item(ObjectName::keepFormatting)->isEnabled());
    QCOMPARE(ui(form).item(ObjectName::keepFormatting)->text(), QString("Keep formatting"));
    // File > Translate document... sits right under Open, and in every interface language its letter is its own
    const QList<QAction*> fileItems = ui(form).menu(ObjectName::fileMenu)->actions();
    QCOMPARE(fileItems.indexOf(ui(form).item(ObjectName::translateDocumentItem)),
             fileItems.indexOf(ui(form).item(ObjectName::openItem)) + 1);
    QVERIFY(ui(form).item(ObjectName::translateDocumentItem)->isEnabled()
            && ui(form).button(ObjectName::translateDocumentButton)->isEnabled());
    const auto letter = [](const QAction* item) {
        const qsizetype amp = item->text().indexOf('&');
        return amp < 0 ? QChar() : item->text().at(amp + 1).toLower();
    };
    for (int column = 0; column < interfaceLanguageItemNames().size(); ++column) {
        applyInterfaceCaptions(&form, column);
        QVERIFY(!letter(ui(form).item(ObjectName::translateDocumentItem)).isNull());
        for (const QAction* item : fileItems)
            QVERIFY2(item == ui(form).item(ObjectName::translateDocumentItem)
                         || letter(item) != letter(ui(form).item(ObjectName::translateDocumentItem)),
                     qPrintable(item->text()));
    }
    QCOMPARE(ui(form).menu(ObjectName::speechMenu)->actions().size(), 14);  // two options, a separator, eleven voices
    QVERIFY(ui(form).item(ObjectName::americanEnglishVoice)->isChecked());
    QCOMPARE(ui(form).menu(ObjectName::installEngineMenu)->actions().size(), 11);
    QCOMPARE(ui(form).box(ObjectName::domainList)->count(), 21);
    QCOMPARE(ui(form).box(ObjectName::domainList)->maxVisibleItems(), 22);
    QCOMPARE(ui(form).sourceList()->count(), 54);
    QCOMPARE(ui(form).targetList()->maxVisibleItems(), 54);
    QCOMPARE(ui(form).box(ObjectName::fontSizeBox)->currentText(), QString("10"));
    // commands whose work is not built in yet are offered disabled, never faked
    QVERIFY(ui(form).item(ObjectName::installAgentItem)->isEnabled());
    // a version without the character: its commands are off
    for (QAction* a : {ui(form).item(ObjectName::merlinItem), ui(form).item(ObjectName::americanEnglishVoice)})
        QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
    QVERIFY(!ui(form).button(ObjectName::readAloudButton)->isEnabled());
    QVERIFY(ui(form).button(ObjectName::translateButton)->isEnabled());
    // the window's transfer component starts empty, with its default properties and no handlers
    QVERIFY(form.transfer);
    QCOMPARE(form.transfer->Items.Count(), 0);
    QVERIFY(!form.transfer->OnError);
    // every object the interface languages address is present
    ui(form).item(ObjectName::germanItem)->trigger();
    QCOMPARE(ui(form).button(ObjectName::swapButton)->toolTip(),
             QString("Die Ausgangssprache und die Zielsprache austauschen"));
    QCOMPARE(ui(form).button(ObjectName::swapButton)->text(), QString("&Swap"));
    QCOMPARE(ui(form).item(ObjectName::paneCutItem)->text(), QString("Ausschneiden"));
    QCOMPARE(form.InterfaceLanguage, QString("German"));
}

void TestMainWindow::languageListsDrawFlags()
{
    MainWindow form;
    auto* delegate = qobject_cast<LanguageListDelegate*>(ui(form).sourceList()->itemDelegate());
    QVERIFY(delegate);
    QStyleOptionViewItem option;
    const QModelIndex index = ui(form).sourceList()->model()->index(22, 0);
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
    MainWindow form;
    QVERIFY(!ui(form).item(ObjectName::readSourceItem)->isChecked()
            && ui(form).item(ObjectName::readTargetItem)->isChecked());
    ui(form).item(ObjectName::readSourceItem)->trigger();
    QVERIFY(ui(form).item(ObjectName::readSourceItem)->isChecked()
            && !ui(form).item(ObjectName::readTargetItem)->isChecked());
    ui(form).item(ObjectName::readTargetItem)->trigger();
    QVERIFY(!ui(form).item(ObjectName::readSourceItem)->isChecked()
            && ui(form).item(ObjectName::readTargetItem)->isChecked());
    ui(form).item(ObjectName::readTargetItem)->setChecked(true);
    ui(form).item(ObjectName::readTargetItem)->trigger();
    QVERIFY(ui(form).item(ObjectName::readSourceItem)->isChecked()
            && !ui(form).item(ObjectName::readTargetItem)->isChecked());
}

void TestMainWindow::validationMessages()
{
    // The built-in service, whose program is not beside this test: a run that
    // tried to start it before its checks would end in the error report.
    qunsetenv("LINGUARO_SERVICE_URL");
    MainWindow form;
    QStringList& seen = m_fixture->prompts.messages;
    ui(form).sourcePane()->setPlainText(" ");
    ui(form).button(ObjectName::translateButton)->click();
    QTRY_COMPARE(seen, QStringList{"Nothing to translate!"});

    ui(form).sourcePane()->setPlainText("\n");
    ui(form).item(ObjectName::translateItem)->trigger();
    QTRY_COMPARE(seen.size(), 2);
    QCOMPARE(seen.last(), QString("Nothing to translate!"));

    ui(form).sourcePane()->setPlainText("Hello");
    ui(form).sourceList()->setCurrentIndex(-1);
    QVERIFY(translateInWindow(form));
    QCOMPARE(seen.last(), QString("ERROR: Please select the source language!"));

    ui(form).sourceList()->setCurrentIndex(6);
    ui(form).targetList()->setCurrentIndex(-1);
    QVERIFY(translateInWindow(form));
    QCOMPARE(seen.last(), QString("ERROR: Please select the destination language!"));

    ui(form).targetList()->setCurrentIndex(15);  // the second "Dutch"
    QVERIFY(translateInWindow(form));
    QCOMPARE(seen.last(), QString("ERROR: Source language is the same as the destination language!"));
    QCOMPARE(seen.size(), 5);
    QVERIFY(m_fixture->prompts.errors.isEmpty());  // refused before any request
    QCOMPARE(form.statusText(), QString("Ready."));
    QCOMPARE(ui(form).targetPane()->toPlainText(), QString());
}

void TestMainWindow::failingServiceGoesToTheErrorReport()
{
    MainWindow form;
    ui(form).targetPane()->setPlainText("earlier result");
    ui(form).sourcePane()->setPlainText("Hello world.");
    ui(form).button(ObjectName::translateButton)->click();
    QTRY_COMPARE(m_fixture->prompts.errors.size(), 1);
    QVERIFY(!m_fixture->prompts.errors.first().isEmpty());
    QCOMPARE(form.statusText(), QString("Translating from English to French... [0% Completed]"));
    QCOMPARE(ui(form).targetPane()->toPlainText(), QString("earlier result"));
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
    MainWindow form;
    ui(form).targetPane()->setPlainText(before);
    for (const QString& text : translations) {
        if (text == "|")
            ui(form).targetPane()->clear();
        else
            form.translation().appendTargetParagraph(text);
    }
    QCOMPARE(ui(form).targetPane()->toPlainText(), after);
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
