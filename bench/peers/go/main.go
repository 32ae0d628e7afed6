// The Go net/http peer of the side-by-side run (bench/peers/run.sh): the same
// two remote calls as the project's server, with byte-identical answers.
// getSistemas runs the same statement through database/sql and lib/pq (a pool
// of 48, as the project's) and writes the same JSON; handShake answers from
// memory. Built in GOPATH mode against Debian's golang-github-lib-pq-dev, so
// no module download is needed. Prints "port=N" once it listens.
//
//	peer -addr 127.0.0.1:0 -dsn "host=... port=... user=... password=... dbname=... sslmode=disable"
package main

import (
	"database/sql"
	"flag"
	"fmt"
	"log"
	"net"
	"net/http"
	"os"
	"strconv"
	"strings"
	"unicode/utf8"

	_ "github.com/lib/pq"
)

// The fixed systems table: an acronym found here sets id, name and
// visibility; any other keeps those of the server's own system.
type sistema struct {
	id      int64
	nome    string
	visivel bool
}

var tabela = map[string]sistema{
	"ATQW":      {10001, "ATQW-Correção/Depreciação", true},
	"DPQW":      {10002, "DPQW-Folha de Pagamento", true},
	"EFQW":      {10003, "EFQW-Escrita Fiscal", true},
	"SCQW":      {10004, "SCQW-Contabilidade", true},
	"GEQW":      {10005, "GEQW-Gerenciador de Escritórios", true},
	"ESQW":      {10006, "ESQW-Editor de Arquivos da EFD", false},
	"VORN":      {10007, "VORN-Robô", true},
	"BKP":       {10008, "Backup", false},
	"ATU":       {10009, "Atualização", false},
	"INT":       {10010, "Interligação", false},
	"VNCLIENTE": {10011, "VORN-Cliente", false},
	"OUTRO":     {11000, "Outro - Sistema não identificado", false},
}

const hex = "0123456789abcdef"

// A JSON string as the project writes it: ASCII only, everything else as
// \u escapes (UTF-16, lower-case hex), '/' left alone.
func quote(b *strings.Builder, s string) {
	b.WriteByte('"')
	u4 := func(r rune) {
		b.WriteString(`\u`)
		for shift := 12; shift >= 0; shift -= 4 {
			b.WriteByte(hex[(r>>uint(shift))&0xf])
		}
	}
	for _, r := range s {
		switch {
		case r == '"':
			b.WriteString(`\"`)
		case r == '\\':
			b.WriteString(`\\`)
		case r == '\b':
			b.WriteString(`\b`)
		case r == '\f':
			b.WriteString(`\f`)
		case r == '\n':
			b.WriteString(`\n`)
		case r == '\r':
			b.WriteString(`\r`)
		case r == '\t':
			b.WriteString(`\t`)
		case r < 0x20 || (r >= 0x7f && r < 0x10000):
			if r == 0x7f {
				b.WriteRune(r)
			} else {
				u4(r)
			}
		case r >= 0x10000 && r != utf8.RuneError:
			r -= 0x10000
			u4(0xd800 + (r >> 10))
			u4(0xdc00 + (r & 0x3ff))
		default:
			b.WriteRune(r)
		}
	}
	b.WriteByte('"')
}

func main() {
	addr := flag.String("addr", "127.0.0.1:0", "listen address")
	dsn := flag.String("dsn", "", "lib/pq connection string")
	pool := flag.Int("pool", 48, "database connections")
	flag.Parse()

	db, err := sql.Open("postgres", *dsn)
	if err != nil {
		log.Fatal(err)
	}
	db.SetMaxOpenConns(*pool)
	db.SetMaxIdleConns(*pool)

	handShake := []byte(`{"result":[{"resultado":"OK"}]}`)
	http.HandleFunc("/datasnap/rest/TLogMetodos/handShake", func(w http.ResponseWriter, r *http.Request) {
		w.Header().Set("Content-Type", "application/json")
		w.Write(handShake)
	})
	http.HandleFunc("/datasnap/rest/TCadastroMetodos/getSistemas", func(w http.ResponseWriter, r *http.Request) {
		rows, err := db.Query("SELECT * FROM tb_sistemas ORDER BY id_sistema")
		if err != nil {
			http.Error(w, err.Error(), 500)
			return
		}
		defer rows.Close()
		cols, _ := rows.Columns()
		values := make([]sql.NullString, len(cols))
		targets := make([]interface{}, len(cols))
		for i := range values {
			targets[i] = &values[i]
		}
		var b strings.Builder
		b.WriteString(`{"result":[[`)
		first := true
		for rows.Next() {
			if err := rows.Scan(targets...); err != nil {
				http.Error(w, err.Error(), 500)
				return
			}
			s := sistema{10007, "VORN-Robô", true}
			var sigla string
			for i, c := range cols {
				switch c {
				case "id_sistema":
					s.id, _ = strconv.ParseInt(values[i].String, 10, 32)
				case "sigla":
					sigla = strings.ToUpper(values[i].String)
				}
			}
			if t, ok := tabela[sigla]; ok {
				s = t
			}
			if !first {
				b.WriteByte(',')
			}
			first = false
			b.WriteString(`{"id":`)
			b.WriteString(strconv.FormatInt(s.id, 10))
			b.WriteString(`,"sigla":`)
			quote(&b, sigla)
			b.WriteString(`,"nome":`)
			quote(&b, s.nome)
			b.WriteString(`,"visivel":`)
			b.WriteString(strconv.FormatBool(s.visivel))
			b.WriteByte('}')
		}
		if err := rows.Err(); err != nil {
			http.Error(w, err.Error(), 500)
			return
		}
		b.WriteString(`]]}`)
		w.Header().Set("Content-Type", "application/json")
		w.Write([]byte(b.String()))
	})
	listener, err := net.Listen("tcp", *addr)
	if err != nil {
		log.Fatal(err)
	}
	fmt.Printf("port=%d\n", listener.Addr().(*net.TCPAddr).Port)
	os.Stdout.Sync()
	log.Fatal(http.Serve(listener, nil))
}
