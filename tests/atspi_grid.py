#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 onkai developers
# SPDX-License-Identifier: MIT
# What a screen reader does over the accessibility bus: finds the program by
# its name, lists every push button's name, presses the one named on the
# command line and reads its name again.
#   atspi_grid.py APPLICATION BUTTON-NAME
# Prints "button<TAB>name" per button, then "after<TAB>name"; exits 2 when
# the application or the button is not found.
import sys
import time

import pyatspi


def find_application(name):
    for _ in range(200):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == name:
                return app
        time.sleep(0.1)
    return None


def push_buttons(node, found):
    for child in node:
        if child is None:
            continue
        if child.getRole() == pyatspi.ROLE_PUSH_BUTTON:
            found.append(child)
        push_buttons(child, found)
    return found


def main():
    application, wanted = sys.argv[1], sys.argv[2]
    app = find_application(application)
    if app is None:
        print("no application named " + application, file=sys.stderr)
        return 2
    buttons = push_buttons(app, [])
    for button in buttons:
        print("button\t" + button.name)
    target = next((b for b in buttons if b.name == wanted), None)
    if target is None:
        print("no button named " + wanted, file=sys.stderr)
        return 2
    actions = target.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    print("actions\t" + ",".join(names))
    index = next((i for i, n in enumerate(names) if n.lower() == "press"), 0)
    actions.doAction(index)
    time.sleep(0.3)
    print("after\t" + target.name)
    return 0


sys.exit(main())
