#!/usr/bin/env python3
"""Opens a workbook in LibreOffice Calc through UNO, selects a worksheet and writes texts
into cells. The workbook stays open for the user; nothing is saved.

    calc_fill.py --soffice PATH --workbook FILE [--sheet NAME] [--cell REF=TEXT ...]
                 [--pipe NAME] [--profile DIR] [--headless]

Exit codes: 0 done, 2 Calc or its UNO bridge missing or not answering, 3 the workbook could
not be opened, 4 no worksheet of that name, 5 an invalid cell reference. The reason is
written to standard error.
"""
import argparse
import os
import subprocess
import sys
import time


def fail(code, text):
    sys.stderr.write(text + "\n")
    sys.exit(code)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--soffice", required=True)
    ap.add_argument("--workbook", required=True)
    ap.add_argument("--sheet", default="")
    ap.add_argument("--cell", action="append", default=[])
    ap.add_argument("--pipe", default="vantrel_calc_%d" % os.getuid())
    ap.add_argument("--profile", default="")
    ap.add_argument("--headless", action="store_true")
    ap.add_argument("--timeout", type=float, default=60.0)
    a = ap.parse_args()

    try:
        import uno
        from com.sun.star.connection import NoConnectException
    except ImportError as e:
        fail(2, "the Python UNO bridge is missing (python3-uno): %s" % e)

    cells = []
    for c in a.cell:
        ref, sep, text = c.partition("=")
        if not sep or not ref:
            fail(5, "invalid cell argument: %s" % c)
        cells.append((ref, text))

    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    url = "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % a.pipe

    def connect():
        try:
            return resolver.resolve(url)
        except NoConnectException:
            return None

    ctx = connect()
    if ctx is None:
        cmd = [a.soffice, "--calc", "--norestore", "--nologo", "--accept=pipe,name=%s;urp;" % a.pipe]
        if a.headless:
            cmd += ["--headless", "--invisible"]
        if a.profile:
            cmd.append("-env:UserInstallation=" + uno.systemPathToFileUrl(os.path.abspath(a.profile)))
        try:
            subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)
        except OSError as e:
            fail(2, "the spreadsheet program could not be started: %s" % e)
        deadline = time.monotonic() + a.timeout
        while ctx is None and time.monotonic() < deadline:
            time.sleep(0.2)
            ctx = connect()
        if ctx is None:
            fail(2, "the spreadsheet program did not answer within %d s" % a.timeout)

    smgr = ctx.ServiceManager
    desktop = smgr.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    try:
        doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(a.workbook)), "_blank", 0, ())
    except Exception as e:  # IllegalArgumentException, IOException
        fail(3, "the workbook could not be opened: %s" % e)
    if doc is None or not hasattr(doc, "Sheets"):
        if doc is not None:
            doc.close(True)
        fail(3, "the file is not a spreadsheet: %s" % a.workbook)

    sheet = doc.CurrentController.ActiveSheet
    if a.sheet:
        if not doc.Sheets.hasByName(a.sheet):
            fail(4, "no worksheet named %s" % a.sheet)
        sheet = doc.Sheets.getByName(a.sheet)
        doc.CurrentController.setActiveSheet(sheet)
    for ref, text in cells:
        try:
            cell = sheet.getCellRangeByName(ref)
        except Exception:
            fail(5, "invalid cell reference: %s" % ref)
        cell.setString(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
