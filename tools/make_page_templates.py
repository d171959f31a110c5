#!/usr/bin/env python3
"""Writes the three page templates of resources/ byte for byte.

The templates are windows-1252 texts with LF line ends; the curly quotes
and the apostrophe are the single bytes 0x93, 0x94 and 0x92. Run from the
repository's top folder:  python3 tools/make_page_templates.py
"""
import pathlib

LQ, RQ, APOS = "\x93", "\x94", "\x92"  # stand-ins, mapped to bytes below
IMG = "file:///%APP_PATH%/KRHSImages/"

HEAD = """<html>
<head>
<title>{title}</title>
<meta http-equiv="Content-Type" content="text/html; charset=windows-1252">
<style type="text/css">
<!--
body {{
	margin: 0px;
	background-color: #202045;
	background-image: url({img}bgmain.gif);
}}
td, th {{
	color: #205057;
	font: 11px Verdana, Arial, Helvetica, sans-serif;
}}
th {{
	font-weight: bold;
}}
a.buttongreen2, a.buttongreen2:visited {{
	display: block;
	color: #540028;
	width: 153px;
	height: 24px;
	text-align: center;
	padding: 4px 0px;
}}
a.buttongreen2 {{
	background: url({img}btn_2_green.png) no-repeat;
}}
a.buttongreen2:hover {{
	background: url({img}btn_2_green-o.png) no-repeat;
}}
h1 {{
	font: bold 16px Arial, Helvetica, sans-serif;
}}
.hsitem {{
	padding: 5px 15px;
}}
-->
</style>
</head>
<body>
<table width="558" height="100%" border="0" align="center" cellpadding="0" cellspacing="0">
  <tr>
    <td valign="top" bgcolor="#EFF5E4">
      <table width="558" border="0" cellpadding="0" cellspacing="0">
        <tr>
          <td colspan="5" bgcolor="#727ABF"><img src="{img}top.png" width="558" height="97" alt=""></td>
        </tr>
        <tr>
          <td colspan="5" height="20"></td>
        </tr>
        <tr>
          <td width="15" valign="top"><img src="{img}null.gif" width="15" height="15" alt=""></td>
          <td width="119" valign="top"><img src="{img}prv.gif" width="119" height="96" alt=""></td>
          <td width="30" valign="top"><img src="{img}null.gif" width="30" height="30" alt=""></td>
          <td valign="top">
{message}
          </td>
          <td width="30" valign="top"><img src="{img}null.gif" width="30" height="30" alt=""></td>
        </tr>
        <tr>
          <td colspan="5" bgcolor="#EFF5E4">&nbsp;</td>
        </tr>
{middle}
        <tr>
          <td colspan="5">&nbsp;</td>
        </tr>
      </table>
    </td>
  </tr>
  <tr>
    <td valign="bottom" width="558" height="42" bgcolor="#727ABF" background="{img}footer.png"></td>
  </tr>
</table>
</body>
</html>
"""

EMPTY_ROW = """        <tr>
          <td colspan="5"></td>
        </tr>"""

BUTTON = ('            <div align="center"><a href="{href}" class="buttongreen2"'
          ' style="text-decoration: none">{label}</a></div>')

LINK = ("%GLBL_HOME_URL%%HTML_URL%?krp=%DMARK%&referer2=hscoredll"
        "&event1=hscore_%GNAME%&event2={event}")

LOOK_MESSAGE = "\n".join([
    "            <h1>CONNECT TO THE INTERNET</h1>",
    "            <p>THIS PROCESS REQUIRES AN INTERNET CONNECTION. PLEASE MAKE SURE THAT"
    f" YOU ARE ONLINE AND CLICK ON THE {LQ}Continue{RQ} BUTTON.</p>",
    BUTTON.format(href=LINK.format(event="look_game"), label="Continue"),
])

EMPTY_MESSAGE = "\n".join([
    "            <h1>SEND YOUR HIGH SCORE</h1>",
    f"            <p><b>Note:</b><br>You{APOS}ve got to play the game at least once before"
    " you can post your highscore online.</p>",
    BUTTON.format(href=LINK.format(event="look_game_empty"), label="Go to Highscores"),
])

SEND_MESSAGE = "\n".join([
    f'            <form name="SendForm" method="post" action="{LINK.format(event="post")}">',
    "            <h1>POST YOUR HIGHSCORE</h1>",
    "            <p>Now you can post your highscore online and enter our contest! Connect to"
    f" the internet and click on the {LQ}Send{RQ} button.</p>",
    '            <input type="hidden" name="Data2" value="%HTML_DATA%">',
    BUTTON.format(href="javascript:document.SendForm.submit();", label="Send"),
    "            </form>",
])

RESULT_ROW = """        <tr>
          <td colspan="5" bgcolor="#EFF5E4">
            <table width="522" border="0" align="center" cellpadding="0" cellspacing="0">
              <tr bgcolor="#E1E8D6">
                <th class="hsitem">Nickname</th>
                %HTML_LVL_COM_ON%<th class="hsitem">Game Mode</th>%HTML_LVL_COM_OFF%
                <th class="hsitem">Score</th>
              </tr>%HTML_SCORE_LABEL%
              <tr bgcolor="%HTML_SCORE_BACK%">
                <td class="hsitem" bgcolor="%HTML_SCORE_BACK%">%HTML_SCORE_NAME%</td>
                %HTML_LVL_COM_ON%<td class="hsitem" align="center">%HTML_SCORE_LVL%</td>%HTML_LVL_COM_OFF%
                <td class="hsitem" align="center">%HTML_SCORE_SCORE%</td>
              </tr>%HTML_SCORE_CYCLE%
            </table>
          </td>
        </tr>"""

PAGES = {
    "HScoreDllLook.html": ("HIGHSCORE", LOOK_MESSAGE, EMPTY_ROW),
    "HScoreDllEmpty.html": ("SEND YOUR HIGH SCORE", EMPTY_MESSAGE, EMPTY_ROW),
    "HScoreSend.htm": ("POST YOUR HIGHSCORE", SEND_MESSAGE, RESULT_ROW),
}


def main():
    folder = pathlib.Path(__file__).resolve().parent.parent / "resources"
    for name, (title, message, middle) in PAGES.items():
        text = HEAD.format(title=title, img=IMG, message=message, middle=middle)
        # latin-1 maps the stand-ins U+0092..U+0094 to the bytes 0x92..0x94,
        # which windows-1252 reads as the apostrophe and the curly quotes.
        data = text.encode("latin-1")
        assert b"\r" not in data
        (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
