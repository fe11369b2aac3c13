#!/usr/bin/env python3
"""Writes ui/LegalDialog.ui, the legal dialog's form, with its whole text: a greeting, our terms
of use (a summary, then in full), and for every library the program links its name, what it does
here and the copyright and licence notices of its Debian package (share/doc/<package>/copyright;
for Qt also the LGPL-3 text Debian ships). Run it again when a library is added or Debian's
notices change, and commit the result."""

import html
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOC = "/usr/share/doc"
LICENSES = "/usr/share/common-licenses"

# name, Debian runtime package, what it does here, licence in short, extra licence texts
LIBRARIES = [
    ("Qt", "libqt6core6",
     "the windows, dialogs, menus and widgets, image reading, settings and the update download "
     "(Qt Core, Gui, Widgets, OpenGL, OpenGL Widgets and Network)",
     "GNU Lesser General Public License version 3 (LGPL-3); Qt is used unmodified, as shared libraries",
     ["LGPL-3"]),
    ("TinyXML", "libtinyxml2.6.2v5",
     "reads and writes the XML of the update check, the XML export, shape files and texture settings",
     "zlib licence", []),
    ("GLU (the OpenGL Utility Library)", "libglu1-mesa",
     "the polygon tessellator that splits custom shapes into triangles, and the mipmaps of textures",
     "SGI Free Software License B, version 2.0", []),
    ("GLEW (the OpenGL Extension Wrangler Library)", "libglew2.2",
     "finds the OpenGL functions and extensions the canvas draws with",
     "Modified BSD licence (BSD-3-clause), Mesa (MIT) licence and Khronos (MIT) licence", []),
    ("libpng", "libpng16-16",
     "reads PNG pictures and writes the PNG export",
     "PNG Reference Library License version 2 (the libpng licence)", []),
    ("libjpeg-turbo", "libjpeg62-turbo",
     "reads JPEG pictures",
     "Independent JPEG Group licence, Modified BSD licence and zlib licence", []),
    ("giflib", "libgif7",
     "reads GIF pictures",
     "MIT licence", []),
    ("zlib", "zlib1g",
     "compresses the pictures stored inside documents and is used by libpng",
     "zlib licence", []),
    ("Xlib (libX11)", "libx11-6",
     "the connection to the X window system, through which OpenGL (GLX) and GLEW reach the display",
     "MIT/X Consortium licence", []),
]

GREETING = """<p>Hello, and thank you for using Zonels!</p>
<p>This page holds the small print: the terms under which you may use Zonels, and the notices of
the open-source libraries Zonels is built on. We are grateful to their authors.</p>"""

SUMMARY = [
    ("Provided as is",
     "Zonels comes without any warranty. We work hard to make it reliable, but please keep copies "
     "of the work that matters to you."),
    ("What you make is yours",
     "Pictures, documents and exports you make with Zonels belong to you. You may use, sell and "
     "share them however you like. The sample documents may be used however you'd like, too."),
    ("No spying",
     "Zonels collects nothing about you. If you allow it, it asks our server once per start "
     "whether a newer version exists, and that is all."),
    ("Open-source parts",
     "Zonels uses the libraries listed below under their own licences, which are reproduced here."),
]

FULL_TERMS = [
    "1. These terms apply to the Zonels program, its resources, sample documents and "
    "documentation (together, \"the software\").",
    "2. You may install and use the software on any number of computers for any lawful purpose, "
    "personal or commercial.",
    "3. Everything you create with the software (documents, pictures, exports and anything "
    "derived from them) is yours. We claim no rights to it.",
    "4. The software is provided \"as is\", without warranty of any kind, express or implied, "
    "including but not limited to the warranties of merchantability, fitness for a particular "
    "purpose and noninfringement. In no event shall the authors be liable for any claim, damages "
    "or other liability, whether in an action of contract, tort or otherwise, arising from, out "
    "of or in connection with the software or the use or other dealings in the software.",
    "5. The software asks a web server whether a newer version is available only when you allow "
    "it; the request carries no information about you or your documents. Feedback you choose to "
    "send goes to us with exactly what the feedback form shows.",
    "6. The libraries listed below are not ours. They are used under their own licences, whose "
    "notices follow; those licences, not these terms, govern them.",
]


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def pre(text):
    return ('<pre style="font-family:\'DejaVu Sans Mono\'; font-size:9pt; white-space:pre-wrap;">' +
            html.escape(text.rstrip("\n"), quote=False) + "</pre>")


def build_html():
    parts = ['<html><head></head>'
             '<body style="font-family:\'DejaVu Sans\'; font-size:13pt;">', GREETING]
    parts.append("<h3>Terms of use, in short</h3><ul>")
    for head, text in SUMMARY:
        parts.append("<li><b>%s.</b> %s</li>" % (html.escape(head), html.escape(text)))
    parts.append("</ul>")
    parts.append("<h3>Terms of use</h3>")
    for para in FULL_TERMS:
        parts.append("<p>%s</p>" % html.escape(para, quote=False))
    parts.append("<h3>Open-source software in Zonels</h3>")
    parts.append("<p>Zonels links the libraries below. Each notice is the copyright file of the "
                 "library's Debian package. The Voronoi diagram generator of the Voronoi mode is "
                 "Zonels' own code, written for Zonels; it contains no code of others.</p>")
    for name, package, role, licence, extra in LIBRARIES:
        copyright_file = os.path.join(DOC, package, "copyright")
        if not os.path.exists(copyright_file):
            sys.exit("missing %s (install the package %s)" % (copyright_file, package))
        parts.append("<h4>%s</h4>" % html.escape(name))
        parts.append("<p><b>What it does here:</b> %s.<br/><b>Licence:</b> %s.<br/>"
                     "<b>Notices:</b> from the Debian package %s "
                     '(<a href="https://packages.debian.org/bookworm/%s">'
                     '<span style="text-decoration: underline; color:#0000ff;">packages.debian.org/bookworm/%s</span></a>).</p>'
                     % (html.escape(role), html.escape(licence), package, package, package))
        parts.append(pre(read(copyright_file)))
        for lic in extra:
            parts.append("<p><b>The full text of the %s licence:</b></p>" % html.escape(lic))
            parts.append(pre(read(os.path.join(LICENSES, lic))))
    parts.append("</body></html>")
    return "\n".join(parts)


UI = """<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>LegalDialog</class>
 <widget class="QDialog" name="LegalDialog">
  <property name="windowModality">
   <enum>Qt::ApplicationModal</enum>
  </property>
  <property name="geometry">
   <rect>
    <x>0</x>
    <y>0</y>
    <width>698</width>
    <height>437</height>
   </rect>
  </property>
  <property name="windowTitle">
   <string>Legal Stuff</string>
  </property>
  <layout class="QVBoxLayout" name="verticalLayout">
   <item>
    <widget class="QTextBrowser" name="textBrowser">
     <property name="openExternalLinks">
      <bool>true</bool>
     </property>
     <property name="html">
      <string>%s</string>
     </property>
    </widget>
   </item>
   <item>
    <widget class="QDialogButtonBox" name="buttonBox">
     <property name="orientation">
      <enum>Qt::Horizontal</enum>
     </property>
     <property name="standardButtons">
      <set>QDialogButtonBox::Ok</set>
     </property>
    </widget>
   </item>
  </layout>
 </widget>
 <resources/>
 <connections>
  <connection>
   <sender>buttonBox</sender>
   <signal>accepted()</signal>
   <receiver>LegalDialog</receiver>
   <slot>accept()</slot>
  </connection>
  <connection>
   <sender>buttonBox</sender>
   <signal>rejected()</signal>
   <receiver>LegalDialog</receiver>
   <slot>reject()</slot>
  </connection>
 </connections>
</ui>
"""


def main():
    text = build_html()
    out = os.path.join(ROOT, "ui", "LegalDialog.ui")
    with open(out, "w", encoding="utf-8") as f:
        f.write(UI % html.escape(text, quote=False))
    print(out)


if __name__ == "__main__":
    main()
