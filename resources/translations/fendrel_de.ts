<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name></name>
    <message id="Fendrel.kFileQuitShortcut">
        <source>Cmd+Q</source>
        <translation>Cmd+Q</translation>
    </message>
    <message id="Fendrel.kFileQuit">
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message id="Fendrel.kEditClear">
        <source>&amp;Delete</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message id="Fendrel.BUTTON_Back">
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message id="Fendrel.BUTTON_Cancel">
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message id="Fendrel.BUTTON_Save">
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message id="Fendrel.BUTTON_Search">
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message id="Fendrel.BUTTON_Submit">
        <source>Submit</source>
        <translation>Absenden</translation>
    </message>
    <message id="Fendrel.TEXT_MostRecentVersion">
        <source>You have the most recent version of</source>
        <translation>Sie verwenden bereits die neueste Version von</translation>
    </message>
    <message id="Fendrel.TEXT_QuitQuestion">
        <source>Do you really want to quit?</source>
        <translation>Möchten Sie das Programm wirklich beenden?</translation>
    </message>
    <message id="Fendrel.TEXT_QuitExplanation">
        <source>By choosing Yes all unsaved date will be lost.</source>
        <translation>Wenn Sie Ja wählen, gehen alle nicht gespeicherten Daten verloren.</translation>
    </message>
    <message id="Fendrel.BUTTON_Yes">
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message id="Fendrel.BUTTON_No">
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message id="Fendrel.TEXT_Warning">
        <source>Warning!</source>
        <translation>Achtung!</translation>
    </message>
    <message id="Fendrel.TEXT_NewLease">
        <source>New Lease</source>
        <translation>Neue Ausleihe</translation>
    </message>
    <message id="Fendrel.TEXT_Return">
        <source>Return</source>
        <translation>Rückgabe</translation>
    </message>
    <message id="Fendrel.HELP_NewLease">
        <source>Give out a key</source>
        <translation>Einen Schlüssel ausgeben</translation>
    </message>
    <message id="Fendrel.HELP_Return">
        <source>Recieve a key back</source>
        <translation>Einen Schlüssel zurücknehmen</translation>
    </message>
    <message id="Fendrel.HELP_Overview">
        <source>Show Overview of current Leases, Contacts and Keys</source>
        <translation>Übersicht über aktuelle Ausleihen, Kontakte und Schlüssel anzeigen</translation>
    </message>
    <message id="Fendrel.HELP_Contacts">
        <source>Manage Contacts</source>
        <translation>Kontakte verwalten</translation>
    </message>
    <message id="Fendrel.HELP_Keys">
        <source>Manage your Keys</source>
        <translation>Ihre Schlüssel verwalten</translation>
    </message>
    <message id="Fendrel.HELP_Help">
        <source>Open our Support Website</source>
        <translation>Unsere Support-Website öffnen</translation>
    </message>
    <message id="Fendrel.TEXT_Help">
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message id="Fendrel.TEXT_Keys">
        <source>Keys</source>
        <translation>Schlüssel</translation>
    </message>
    <message id="Fendrel.TEXT_Contacts">
        <source>Contacts</source>
        <translation>Kontakte</translation>
    </message>
    <message id="Fendrel.TEXT_Overview">
        <source>Overview</source>
        <translation>Übersicht</translation>
    </message>
    <message id="Fendrel.HELP_Sync">
        <source>Sychronize Contacts with your Addressbook</source>
        <translation>Kontakte mit Ihrem Adressbuch abgleichen</translation>
    </message>
    <message id="Fendrel.TEXT_Sync">
        <source>Sync</source>
        <translation>Abgleichen</translation>
    </message>
    <message id="Fendrel.TEXT_Email">
        <source>Email</source>
        <translation>E-Mail</translation>
    </message>
    <message id="Fendrel.TEXT_Phone">
        <source>Phone</source>
        <translation>Telefon</translation>
    </message>
    <message id="Fendrel.TEXT_Fax">
        <source>Fax</source>
        <translation>Fax</translation>
    </message>
    <message id="Fendrel.TEXT_ContactSearchCueText">
        <source>Search your Contacts here</source>
        <translation>Hier Kontakte suchen</translation>
    </message>
    <message id="Fendrel.TEXT_KeySearchCueText">
        <source>Search your Keys here</source>
        <translation>Hier Schlüssel suchen</translation>
    </message>
    <message id="Fendrel.TEXT_NewContact">
        <source>New Contact</source>
        <translation>Neuer Kontakt</translation>
    </message>
    <message id="Fendrel.TEXT_ImportContacts">
        <source>Import Contacts</source>
        <translation>Kontakte importieren</translation>
    </message>
    <message id="Fendrel.TEXT_NewKey">
        <source>New Key</source>
        <translation>Neuer Schlüssel</translation>
    </message>
    <message id="Fendrel.TEXT_View">
        <source>View</source>
        <translation>Ansicht</translation>
    </message>
    <message id="Fendrel.TEXT_Edit">
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message id="Fendrel.TEXT_File">
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message id="Fendrel.TEXT_SelectContact">
        <source>This Contact...</source>
        <translation>Dieser Kontakt...</translation>
    </message>
    <message id="Fendrel.TEXT_SelectKey">
        <source>...get this key</source>
        <translation>...erhält diesen Schlüssel</translation>
    </message>
    <message id="Fendrel.TEXT_Enddate">
        <source>End Date</source>
        <translation>Rückgabedatum</translation>
    </message>
    <message id="Fendrel.TEXT_Remarks">
        <source>Remarks</source>
        <translation>Bemerkungen</translation>
    </message>
    <message id="Fendrel.HELP_NewContact">
        <source>New Contact</source>
        <translation>Neuer Kontakt</translation>
    </message>
    <message id="Fendrel.HELP_DeleteContact">
        <source>Delete Contact</source>
        <translation>Kontakt löschen</translation>
    </message>
    <message id="Fendrel.HELP_EditContact">
        <source>Edit Contact</source>
        <translation>Kontakt bearbeiten</translation>
    </message>
    <message id="Fendrel.HELP_NewKey">
        <source>New Key</source>
        <translation>Neuer Schlüssel</translation>
    </message>
    <message id="Fendrel.HELP_Cancel">
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message id="Fendrel.TEXT_Firstname">
        <source>Firstname</source>
        <translation>Vorname</translation>
    </message>
    <message id="Fendrel.TEXT_Familyname">
        <source>Familyname</source>
        <translation>Nachname</translation>
    </message>
    <message id="Fendrel.TEXT_Company">
        <source>Company</source>
        <translation>Firma</translation>
    </message>
    <message id="Fendrel.TEXT_Mobile">
        <source>Mobile</source>
        <translation>Mobil</translation>
    </message>
    <message id="Fendrel.TEXT_Description">
        <source>Remarks</source>
        <translation>Bemerkungen</translation>
    </message>
    <message id="Fendrel.TEXT_Website">
        <source>Website</source>
        <translation>Website</translation>
    </message>
    <message id="Fendrel.TEXT_EditContact">
        <source>Edit Contact</source>
        <translation>Kontakt bearbeiten</translation>
    </message>
    <message id="Fendrel.TEXT_KeyEdit">
        <source>Edit Key</source>
        <translation>Schlüssel bearbeiten</translation>
    </message>
    <message id="Fendrel.TEXT_Location">
        <source>Location</source>
        <translation>Ort</translation>
    </message>
    <message id="Fendrel.TEXT_Shortname">
        <source>Shortname</source>
        <translation>Kurzname</translation>
    </message>
    <message id="Fendrel.HELP_EditInAdressbook">
        <source>Edit this Contact in your Mac OS X Addressbook</source>
        <translation>Diesen Kontakt in Ihrem Adressbuch bearbeiten</translation>
    </message>
    <message id="Fendrel.TEXT_SyncContacts">
        <source>Sync Contacts</source>
        <translation>Kontakte abgleichen</translation>
    </message>
    <message id="Fendrel.BUTTON_Ok">
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message id="Fendrel.TEXT_SyncInfo">
        <source>synced items between Addressbook and Fendrel</source>
        <translation>Einträge zwischen Adressbuch und Fendrel abgeglichen</translation>
    </message>
    <message id="Fendrel.TEXT_SyncRestNotSaved">
        <source>The other contacts of the address book have not been saved.</source>
        <translation>Die übrigen Kontakte des Adressbuchs wurden nicht gespeichert.</translation>
    </message>
    <message id="Fendrel.TEXT_NewLeaseLong">
        <source>New Lease</source>
        <translation>Neue Ausleihe</translation>
    </message>
    <message id="Fendrel.TEXT_ReturnLong">
        <source>Return</source>
        <translation>Rückgabe</translation>
    </message>
    <message id="Fendrel.TEXT_Overdue">
        <source>Overdue</source>
        <translation>Überfällig</translation>
    </message>
    <message id="Fendrel.TEXT_Pending">
        <source>Pending</source>
        <translation>Ausgeliehen</translation>
    </message>
    <message id="Fendrel.TEXT_Free">
        <source>Available</source>
        <translation>Verfügbar</translation>
    </message>
    <message id="Fendrel.TEXT_KeyNumber">
        <source>Key Number</source>
        <translation>Schlüsselnummer</translation>
    </message>
    <message id="Fendrel.TEXT_isUnique">
        <source>is unique</source>
        <translation>ist eindeutig</translation>
    </message>
    <message id="Fendrel.TEXT_SelectKeyForReturn">
        <source>The following key has been returned...</source>
        <translation>Der folgende Schlüssel wurde zurückgegeben...</translation>
    </message>
    <message id="Fendrel.CurrentLanguage">
        <source>EN</source>
        <translation>DE</translation>
    </message>
    <message id="Fendrel.TEXT_Welcome">
        <source>Welcome</source>
        <translation>Willkommen</translation>
    </message>
    <message id="Fendrel.TEXT_Key">
        <source>Key</source>
        <translation>Schlüssel</translation>
    </message>
    <message id="Fendrel.TEXT_SerialNo">
        <source>Serial No</source>
        <translation>Seriennr.</translation>
    </message>
    <message id="Fendrel.TEXT_NaturalPerson">
        <source>Contact is a person</source>
        <translation>Kontakt ist eine Person</translation>
    </message>
    <message id="Fendrel.TEXT_History">
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
    <message id="Fendrel.TEXT_KeysInPending">
        <source>Keys Pending</source>
        <translation>Ausgeliehene Schlüssel</translation>
    </message>
    <message id="Fendrel.TEXT_No">
        <source>No.</source>
        <translation>Nr.</translation>
    </message>
    <message id="Fendrel.TEXT_ContactDelete">
        <source>Delete this Contact?</source>
        <translation>Diesen Kontakt löschen?</translation>
    </message>
    <message id="Fendrel.TEXT_ContactDeleteHint">
        <source>With Yes you will delete this contact from your database.</source>
        <translation>Mit Ja löschen Sie diesen Kontakt aus Ihrer Datenbank.</translation>
    </message>
    <message id="Fendrel.TEXT_KeyDelete">
        <source>Delete this Key?</source>
        <translation>Diesen Schlüssel löschen?</translation>
    </message>
    <message id="Fendrel.TEXT_KeyDeleteHint">
        <source>With Yes you will delete this key from your database.</source>
        <translation>Mit Ja löschen Sie diesen Schlüssel aus Ihrer Datenbank.</translation>
    </message>
    <message id="Fendrel.TEXT_DeleteFailed">
        <source>Nothing has been deleted.</source>
        <translation>Es wurde nichts gelöscht.</translation>
    </message>
    <message id="Fendrel.TEXT_ReturnedMeanwhile">
        <source>This key has been returned meanwhile.</source>
        <translation>Dieser Schlüssel wurde inzwischen zurückgegeben.</translation>
    </message>
    <message id="Fendrel.TEXT_LeaseKeyGone">
        <source>This key is no longer in the register.</source>
        <translation>Dieser Schlüssel ist nicht mehr im Register.</translation>
    </message>
    <message id="Fendrel.TEXT_SaveFailed">
        <source>Nothing has been saved.</source>
        <translation>Es wurde nichts gespeichert.</translation>
    </message>
    <message id="Fendrel.TEXT_SaveFailedBusy">
        <source>Another program is holding the data file. Please try again in a moment.</source>
        <translation>Ein anderes Programm hält die Datendatei. Bitte versuchen Sie es gleich noch einmal.</translation>
    </message>
    <message id="Fendrel.TEXT_SaveFailedKeyOut">
        <source>This key has been lent out meanwhile.</source>
        <translation>Dieser Schlüssel wurde inzwischen ausgegeben.</translation>
    </message>
    <message id="Fendrel.TEXT_SaveFailedGone">
        <source>The contact or key has been deleted meanwhile.</source>
        <translation>Der Kontakt oder Schlüssel wurde inzwischen gelöscht.</translation>
    </message>
    <message id="Fendrel.TEXT_SaveFailedChanged">
        <source>This record has been changed elsewhere meanwhile. Cancel and open it again to see the changes.</source>
        <translation>Dieser Eintrag wurde inzwischen anderswo geändert. Brechen Sie ab und öffnen Sie ihn erneut, um die Änderungen zu sehen.</translation>
    </message>
    <message id="Fendrel.TEXT_SaveFailedNotWritten">
        <source>The data file could not be written.</source>
        <translation>Die Datendatei konnte nicht geschrieben werden.</translation>
    </message>
    <message id="Fendrel.TEXT_MakeRoom">
        <source>Make room on its disk, then try again.</source>
        <translation>Schaffen Sie auf seinem Datenträger Platz und versuchen Sie es dann erneut.</translation>
    </message>
    <message id="Fendrel.TEXT_SaveFailedFileGone">
        <source>The data file is no longer there. Put it back in its place, or quit and start the program again.</source>
        <translation>Die Datendatei ist nicht mehr vorhanden. Legen Sie sie an ihren Platz zurück, oder beenden Sie das Programm und starten Sie es erneut.</translation>
    </message>
    <message id="Fendrel.TEXT_SaveFailedFileDeleted">
        <source>The data file has been deleted. Nothing more is saved in this run: quit the program. To put a copy of the file (a backup) in its place: once every other program that had the register open has ended too, remove from its folder the files whose names end in &quot;-wal&quot; and &quot;-shm&quot; (the deleted file's log and index), then put the copy in place and start the program again.</source>
        <translation>Die Datendatei wurde gelöscht. In diesem Programmlauf wird nichts mehr gespeichert: Beenden Sie das Programm. Um eine Kopie der Datei (eine Sicherung) an ihren Platz zu legen: Sobald auch jedes andere Programm, das das Verzeichnis geöffnet hatte, beendet ist, entfernen Sie aus ihrem Ordner die Dateien, deren Namen auf „-wal“ und „-shm“ enden (Protokoll und Index der gelöschten Datei); legen Sie dann die Kopie an ihren Platz und starten Sie das Programm erneut.</translation>
    </message>
    <message id="Fendrel.TEXT_SaveFailedFileReplaced">
        <source>Another file has been put in the place of the data file. Nothing is written to it; put the data file back, or quit and start the program again to work on the file now there.</source>
        <translation>An die Stelle der Datendatei wurde eine andere Datei gelegt. In sie wird nichts geschrieben; legen Sie die Datendatei zurück, oder beenden Sie das Programm und starten Sie es erneut, um mit der Datei zu arbeiten, die jetzt dort liegt.</translation>
    </message>
    <message id="Fendrel.TEXT_SaveFailedReadOnlyNow">
        <source>The data file &quot;%1&quot; or its folder can now only be read: nothing is saved. Start the program again to read the register.</source>
        <translation>Die Datendatei „%1“ oder ihr Ordner kann jetzt nur noch gelesen werden: Es wird nichts gespeichert. Starten Sie das Programm erneut, um das Verzeichnis zu lesen.</translation>
    </message>
    <message id="Fendrel.TEXT_SaveFailedReadOnly">
        <source>The data file &quot;%1&quot; or its folder can only be read: its disk may be read-only, or your user account may not write there. Nothing is saved in this run; once they can be written, start the program again.</source>
        <translation>Die Datendatei „%1“ oder ihr Ordner kann nur gelesen werden: Ihr Datenträger ist womöglich schreibgeschützt, oder Ihr Benutzerkonto darf dort nicht schreiben. In diesem Programmlauf wird nichts gespeichert; sobald beide geschrieben werden können, starten Sie das Programm erneut.</translation>
    </message>
    <message id="Fendrel.TEXT_OpenFailed">
        <source>This cannot be opened.</source>
        <translation>Dies kann nicht geöffnet werden.</translation>
    </message>
    <message id="Fendrel.TEXT_DataFileNotRead">
        <source>The data file could not be read.</source>
        <translation>Die Datendatei konnte nicht gelesen werden.</translation>
    </message>
    <message id="Fendrel.TEXT_Title">
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message id="Fendrel.TEXT_Pagelayout">
        <source>Page Layout</source>
        <translation>Seite einrichten</translation>
    </message>
    <message id="Fendrel.TEXT_Top">
        <source>Top</source>
        <translation>Oben</translation>
    </message>
    <message id="Fendrel.TEXT_Right">
        <source>Right</source>
        <translation>Rechts</translation>
    </message>
    <message id="Fendrel.TEXT_Left">
        <source>Left</source>
        <translation>Links</translation>
    </message>
    <message id="Fendrel.TEXT_Below">
        <source>Below</source>
        <translation>Unten</translation>
    </message>
    <message id="Fendrel.TEXT_PrinterSetupInfo">
        <source>Adjust printer and all page settings here. Measurements are in milimeters (mm).</source>
        <translation>Hier stellen Sie den Drucker und alle Seiteneinstellungen ein. Alle Maße sind in Millimetern (mm).</translation>
    </message>
    <message id="Fendrel.TEXT_Print">
        <source>Print</source>
        <translation>Drucken</translation>
    </message>
    <message id="Fendrel.REPORT_Overview">
        <source>&lt;html&gt;

	&lt;head&gt;
		&lt;title&gt;Fendrel&lt;/title&gt;
		&lt;meta http-equiv=&quot;Content-Type&quot; content=&quot;text/html; charset=utf-8&quot; /&gt;

		&lt;meta name=&quot;report&quot; content=&quot;Testreport&quot;&gt;
		&lt;meta name=&quot;SQLcontent&quot; content=&quot;SELECT Leases.* FROM Leases WHERE Status = 1&quot;&gt;

	&lt;/head&gt;

	&lt;body&gt;
	
	&lt;div id=&quot;theShadow&quot;&gt;&lt;div id=&quot;thePage&quot;&gt;
	
	&lt;div id=&quot;preface&quot;&gt;
		&lt;h1&gt;Übersicht über verliehene Schlüssel&lt;/h1&gt;
	&lt;/div&gt;

	
	&lt;table id=&quot;out&quot;&gt;
	[#Start Content#]
		&lt;tr&gt;
			&lt;td valign=&quot;top&quot;&gt;
			[#KeyNumber#]
			&lt;/td&gt;
			&lt;td valign=&quot;top&quot;&gt;
				[#Shortname#]
			&lt;/td&gt;
			&lt;td valign=&quot;top&quot;&gt;
				[#ContactShortname#]
			&lt;/td&gt;
			&lt;td valign=&quot;top&quot;&gt;
				[#Date(StartDate)#]
			&lt;/td&gt;
			&lt;td valign=&quot;top&quot;&gt;
				[#Date(EstEndDate)#]
			&lt;/td&gt;
		&lt;/tr&gt;
	[#End Content#]
	&lt;/table&gt;
		
	&lt;/body&gt;
&lt;/html&gt;
</source>
        <translation>&lt;html&gt;

	&lt;head&gt;
		&lt;title&gt;Fendrel&lt;/title&gt;
		&lt;meta http-equiv=&quot;Content-Type&quot; content=&quot;text/html; charset=utf-8&quot; /&gt;

		&lt;meta name=&quot;report&quot; content=&quot;Testreport&quot;&gt;
		&lt;meta name=&quot;SQLcontent&quot; content=&quot;SELECT Leases.* FROM Leases WHERE Status = 1&quot;&gt;

	&lt;/head&gt;

	&lt;body&gt;
	
	&lt;div id=&quot;theShadow&quot;&gt;&lt;div id=&quot;thePage&quot;&gt;
	
	&lt;div id=&quot;preface&quot;&gt;
		&lt;h1&gt;Übersicht über verliehene Schlüssel&lt;/h1&gt;
	&lt;/div&gt;

	
	&lt;table id=&quot;out&quot;&gt;
	[#Start Content#]
		&lt;tr&gt;
			&lt;td valign=&quot;top&quot;&gt;
			[#KeyNumber#]
			&lt;/td&gt;
			&lt;td valign=&quot;top&quot;&gt;
				[#Shortname#]
			&lt;/td&gt;
			&lt;td valign=&quot;top&quot;&gt;
				[#ContactShortname#]
			&lt;/td&gt;
			&lt;td valign=&quot;top&quot;&gt;
				[#Date(StartDate)#]
			&lt;/td&gt;
			&lt;td valign=&quot;top&quot;&gt;
				[#Date(EstEndDate)#]
			&lt;/td&gt;
		&lt;/tr&gt;
	[#End Content#]
	&lt;/table&gt;
		
	&lt;/body&gt;
&lt;/html&gt;
</translation>
    </message>
    <message id="Fendrel.HELP_DeleteKey">
        <source>Delete Key</source>
        <translation>Schlüssel löschen</translation>
    </message>
    <message id="Fendrel.TEXT_OSTRELINWebsite">
        <source>Fendrel Website</source>
        <translation>Fendrel-Website</translation>
    </message>
    <message id="Fendrel.TEXT_OSTRELINFacebook">
        <source>OSTRELIN Facebook Page</source>
        <translation>OSTRELIN auf Facebook</translation>
    </message>
    <message id="Fendrel.TEXT_Support">
        <source>Get Support</source>
        <translation>Support anfordern</translation>
    </message>
    <message id="Fendrel.TEXT_Paste">
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message id="Fendrel.TEXT_Cut">
        <source>Cut</source>
        <translation>Ausschneiden</translation>
    </message>
    <message id="Fendrel.TEXT_Copy">
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message id="Fendrel.TEXT_SelectAll">
        <source>Select all</source>
        <translation>Alles auswählen</translation>
    </message>
    <message id="Fendrel.TEXT_DataFileProblem">
        <source>The key register cannot be opened.</source>
        <translation>Das Schlüsselverzeichnis kann nicht geöffnet werden.</translation>
    </message>
    <message id="Fendrel.TEXT_DataFolderCannotBeCreated">
        <source>The data folder &quot;%1&quot; cannot be created.</source>
        <translation>Der Datenordner „%1“ kann nicht angelegt werden.</translation>
    </message>
    <message id="Fendrel.TEXT_DataFileCannotBeCreated">
        <source>The data file &quot;%1&quot; cannot be created.</source>
        <translation>Die Datendatei „%1“ kann nicht angelegt werden.</translation>
    </message>
    <message id="Fendrel.TEXT_DataFileCannotBeRead">
        <source>The data file &quot;%1&quot; cannot be read. It is left as it is.</source>
        <translation>Die Datendatei „%1“ kann nicht gelesen werden. Sie bleibt, wie sie ist.</translation>
    </message>
    <message id="Fendrel.TEXT_DataFileDoesNotOpen">
        <source>The data file &quot;%1&quot; does not open with its key: it has another key, is damaged or is no data file of this program. It is left as it is.</source>
        <translation>Die Datendatei „%1“ lässt sich mit ihrem Schlüssel nicht öffnen: Sie hat einen anderen Schlüssel, ist beschädigt oder ist keine Datendatei dieses Programms. Sie bleibt, wie sie ist.</translation>
    </message>
    <message id="Fendrel.TEXT_DataUnusableUntilMended">
        <source>Until this is mended, the lists stay empty and nothing can be saved.</source>
        <translation>Bis dies behoben ist, bleiben die Listen leer, und nichts kann gespeichert werden.</translation>
    </message>
    <message id="Fendrel.TEXT_NotADataFile">
        <source>The file &quot;%1&quot; is not a Fendrel data file: it opens with the key but holds something else. It is left as it is.</source>
        <translation>Die Datei „%1“ ist keine Fendrel-Datendatei: Sie lässt sich mit dem Schlüssel öffnen, enthält aber etwas anderes. Sie bleibt, wie sie ist.</translation>
    </message>
    <message id="Fendrel.TEXT_DataFileDamaged">
        <source>The data file &quot;%1&quot; is damaged.</source>
        <translation>Die Datendatei „%1“ ist beschädigt.</translation>
    </message>
    <message id="Fendrel.TEXT_DataFileDamagedExplanation">
        <source>Nothing more is saved to it until the program starts again, and the lists may be incomplete. Put back a copy of the file from before the damage.</source>
        <translation>Bis zum nächsten Programmstart wird nichts mehr in ihr gespeichert, und die Listen sind womöglich unvollständig. Spielen Sie eine Kopie der Datei von vor der Beschädigung zurück.</translation>
    </message>
    <message id="Fendrel.TEXT_DataFileGone">
        <source>The data file &quot;%1&quot; is no longer there.</source>
        <translation>Die Datendatei „%1“ ist nicht mehr vorhanden.</translation>
    </message>
    <message id="Fendrel.TEXT_DataFileGoneExplanation">
        <source>Until it is back, nothing is saved and the lists may stay empty. Put the file back in its place to go on working. If it is lost for good, quit and start the program again: it then begins a new, empty register.</source>
        <translation>Bis sie zurück ist, wird nichts gespeichert, und die Listen bleiben womöglich leer. Legen Sie die Datei an ihren Platz zurück, um weiterzuarbeiten. Ist sie endgültig verloren, beenden Sie das Programm und starten Sie es erneut: Es beginnt dann ein neues, leeres Verzeichnis.</translation>
    </message>
    <message id="Fendrel.TEXT_DataFileDeleted">
        <source>The data file &quot;%1&quot; has been deleted.</source>
        <translation>Die Datendatei „%1“ wurde gelöscht.</translation>
    </message>
    <message id="Fendrel.TEXT_DataFileDeletedExplanation">
        <source>Nothing more is saved in this run. To put a copy of the file (a backup) in its place: once this program and every other program that had the register open have ended, remove from its folder the files whose names end in &quot;-wal&quot; and &quot;-shm&quot; (the deleted file's log and index; the next start would otherwise apply that log to the copy), then put the copy in place. Without a copy, the next start begins a new, empty register.</source>
        <translation>In diesem Programmlauf wird nichts mehr gespeichert. Um eine Kopie der Datei (eine Sicherung) an ihren Platz zu legen: Sobald dieses und jedes andere Programm, das das Verzeichnis geöffnet hatte, beendet sind, entfernen Sie aus ihrem Ordner die Dateien, deren Namen auf „-wal“ und „-shm“ enden (Protokoll und Index der gelöschten Datei; der nächste Start würde dieses Protokoll sonst auf die Kopie anwenden); legen Sie dann die Kopie an ihren Platz. Ohne Kopie beginnt der nächste Start ein neues, leeres Verzeichnis.</translation>
    </message>
    <message id="Fendrel.TEXT_DataFileReplaced">
        <source>The data file &quot;%1&quot; was replaced by another file while the program ran. Nothing is read from or written to that file, and nothing is saved until the data file is back in its place; starting the program again opens the file now there.</source>
        <translation>Die Datendatei „%1“ wurde während des Programmlaufs durch eine andere Datei ersetzt. Aus dieser Datei wird nichts gelesen und in sie nichts geschrieben, und gespeichert wird erst wieder, wenn die Datendatei an ihrem Platz ist; ein Neustart des Programms öffnet die Datei, die jetzt dort liegt.</translation>
    </message>
    <message id="Fendrel.TEXT_DataFileNoAccess">
        <source>The data file &quot;%1&quot; cannot be opened: your user account may not read and write it, its side files (ending in &quot;-wal&quot; and &quot;-shm&quot;) or its folder. It is left as it is.</source>
        <translation>Die Datendatei „%1“ kann nicht geöffnet werden: Ihr Benutzerkonto darf sie, ihre Begleitdateien (auf „-wal“ und „-shm“ endend) oder ihren Ordner nicht lesen und schreiben. Sie bleibt, wie sie ist.</translation>
    </message>
    <message id="Fendrel.TEXT_DataFileReadOnlyHeadline">
        <source>The key register can only be read.</source>
        <translation>Das Schlüsselverzeichnis kann nur gelesen werden.</translation>
    </message>
    <message id="Fendrel.TEXT_DataFileReadOnly">
        <source>The data file &quot;%1&quot; can be read but not written: its disk may be read-only, or your user account may not change it, its side files (ending in &quot;-wal&quot; and &quot;-shm&quot;) or its folder.</source>
        <translation>Die Datendatei „%1“ kann gelesen, aber nicht geschrieben werden: Ihr Datenträger ist womöglich schreibgeschützt, oder Ihr Benutzerkonto darf sie, ihre Begleitdateien (auf „-wal“ und „-shm“ endend) oder ihren Ordner nicht ändern.</translation>
    </message>
    <message id="Fendrel.TEXT_DataShownReadOnly">
        <source>The register is shown as it is stored, but nothing can be saved.</source>
        <translation>Das Verzeichnis wird so gezeigt, wie es gespeichert ist, aber nichts kann gespeichert werden.</translation>
    </message>
    <message id="Fendrel.TEXT_DataFileNowReadOnly">
        <source>The data file &quot;%1&quot; or its folder can now only be read: its disk may have been made read-only, or your user account may no longer write there. Nothing is saved now; start the program again to read the register.</source>
        <translation>Die Datendatei „%1“ oder ihr Ordner kann jetzt nur noch gelesen werden: Ihr Datenträger wurde womöglich schreibgeschützt, oder Ihr Benutzerkonto darf dort nicht mehr schreiben. Jetzt wird nichts gespeichert; starten Sie das Programm erneut, um das Verzeichnis zu lesen.</translation>
    </message>
    <message id="Fendrel.TEXT_ListsAsReadBeforeUntilStart">
        <source>Until then the lists show the register as it was read before.</source>
        <translation>Bis dahin zeigen die Listen das Verzeichnis, wie es zuvor gelesen wurde.</translation>
    </message>
    <message id="Fendrel.TEXT_ListsEmptyUntilStart">
        <source>Until then the lists stay empty.</source>
        <translation>Bis dahin bleiben die Listen leer.</translation>
    </message>
    <message id="Fendrel.TEXT_RegisterNotReadNow">
        <source>The key register could not be read just now.</source>
        <translation>Das Schlüsselverzeichnis konnte gerade nicht gelesen werden.</translation>
    </message>
    <message id="Fendrel.TEXT_RegisterNotReadNowExplanation">
        <source>Another program may be writing it at this moment. The lists show the register as it was read before; it is read again at the next refresh.</source>
        <translation>Möglicherweise schreibt gerade ein anderes Programm darin. Die Listen zeigen das Verzeichnis, wie es zuvor gelesen wurde; es wird bei der nächsten Aktualisierung erneut gelesen.</translation>
    </message>
    <message id="Fendrel.TEXT_RegisterCannotBeRead">
        <source>The key register cannot be read.</source>
        <translation>Das Schlüsselverzeichnis kann nicht gelesen werden.</translation>
    </message>
    <message id="Fendrel.TEXT_ListsAsReadBefore">
        <source>The lists show the register as it was read before; it is read again at the next refresh.</source>
        <translation>Die Listen zeigen das Verzeichnis, wie es zuvor gelesen wurde; es wird bei der nächsten Aktualisierung erneut gelesen.</translation>
    </message>
    <message id="Fendrel.TEXT_CopyNotTaken">
        <source>This run reads a copy of the register in a folder of its own, and no folder could take it:</source>
        <translation>Dieser Programmlauf liest eine Kopie des Verzeichnisses in einem eigenen Ordner, und kein Ordner konnte sie aufnehmen:</translation>
    </message>
    <message id="Fendrel.TEXT_CopyPlaceFull">
        <source>The folder &quot;%1&quot; has no room for it.</source>
        <translation>Im Ordner „%1“ ist kein Platz dafür.</translation>
    </message>
    <message id="Fendrel.TEXT_NoRoomToRead">
        <source>The folder &quot;%1&quot; has no room for the side files that reading the data file needs. Make room on its disk.</source>
        <translation>Im Ordner „%1“ ist kein Platz für die Begleitdateien, die das Lesen der Datendatei braucht. Schaffen Sie auf seinem Datenträger Platz.</translation>
    </message>
    <message id="Fendrel.TEXT_CopyPlaceNotWritable">
        <source>The folder &quot;%1&quot; cannot be written by your user account.</source>
        <translation>Ihr Benutzerkonto darf nicht in den Ordner „%1“ schreiben.</translation>
    </message>
    <message id="Fendrel.TEXT_CopyPlaceMissing">
        <source>There is no folder &quot;%1&quot;.</source>
        <translation>Es gibt keinen Ordner „%1“.</translation>
    </message>
    <message id="Fendrel.TEXT_CopyPlaceFailed">
        <source>The folder &quot;%1&quot; cannot take it: %2.</source>
        <translation>Der Ordner „%1“ kann sie nicht aufnehmen: %2.</translation>
    </message>
    <message id="Fendrel.TEXT_ListsEmptyUntilRead">
        <source>The lists stay empty until the register can be read; it is read again at the next refresh.</source>
        <translation>Die Listen bleiben leer, bis das Verzeichnis gelesen werden kann; es wird bei der nächsten Aktualisierung erneut gelesen.</translation>
    </message>
    <message id="Fendrel.TEXT_ListsAsReadBeforeUntilBack">
        <source>The lists show the register as it was read before until the data file is back.</source>
        <translation>Die Listen zeigen das Verzeichnis, wie es zuvor gelesen wurde, bis die Datendatei wieder an ihrem Platz ist.</translation>
    </message>
    <message id="Fendrel.TEXT_ListsEmptyUntilBack">
        <source>The lists stay empty until the data file is back.</source>
        <translation>Die Listen bleiben leer, bis die Datendatei wieder an ihrem Platz ist.</translation>
    </message>
    <message id="Fendrel.TEXT_AnotherProgramMayWrite">
        <source>Another program may be writing it at this moment.</source>
        <translation>Möglicherweise schreibt gerade ein anderes Programm darin.</translation>
    </message>
    <message id="Fendrel.TEXT_GiveWriteAccess">
        <source>Give your user account read and write access to the file, its side files and its folder, or start the program as the user they belong to; then start it again.</source>
        <translation>Geben Sie Ihrem Benutzerkonto Lese- und Schreibrechte für die Datei, ihre Begleitdateien und ihren Ordner, oder starten Sie das Programm als der Benutzer, dem sie gehören; starten Sie es dann erneut.</translation>
    </message>
    <message id="Fendrel.TEXT_MakeItWritable">
        <source>Make the file's disk writable, or give your user account read and write access to the file, its side files and its folder (or start the program as the user they belong to); then start it again.</source>
        <translation>Machen Sie den Datenträger der Datei beschreibbar, oder geben Sie Ihrem Benutzerkonto Lese- und Schreibrechte für die Datei, ihre Begleitdateien und ihren Ordner (oder starten Sie das Programm als der Benutzer, dem sie gehören); starten Sie es dann erneut.</translation>
    </message>
</context>
</TS>
